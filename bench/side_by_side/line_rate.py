#!/usr/bin/env python3
"""Bytes a second a program took from its line, from strace's record of its reads.

    line_rate.py STRACE_FILE FD SECONDS [telnet]

STRACE_FILE holds `strace -f -xx -s 65536 -e trace=read,recvfrom` output. Only
reads of FD count, calls that strace saw begin and end apart included. With
"telnet" the descriptor carries an RFC 2217 line: the telnet framing (a doubled
FFh, option talk, subnegotiations such as modem-state reports) is taken off, so
what counts is the serial data alone.
"""

import re
import sys

HEX = r'"((?:\\x[0-9a-f]{2})*)"'


def payload(hex_text):
    return bytes.fromhex(hex_text.replace("\\x", ""))


def read_bytes(path, fd):
    begun = re.compile(r"(?:read|recvfrom)\(" + fd + r", ")
    whole = re.compile(r"(?:read|recvfrom)\(" + fd + r", " + HEX + r".*= [0-9]+$")
    resumed = re.compile(r"<\.\.\. (?:read|recvfrom) resumed>\s*" + HEX + r".*= [0-9]+$")
    data = bytearray()
    pending = set()  # threads whose read of fd strace saw begin but not yet end
    for line in open(path, errors="replace"):
        line = line.rstrip("\n")
        thread = line.split(" ", 1)[0]
        if "resumed>" in line:
            if thread in pending:
                pending.discard(thread)
                if m := resumed.search(line):
                    data += payload(m.group(1))
            continue
        if not begun.search(line):
            continue
        if line.endswith("<unfinished ...>"):
            pending.add(thread)
        elif m := whole.search(line):
            data += payload(m.group(1))
    return bytes(data)


def telnet_data(data):
    count, i = 0, 0
    while i < len(data):
        if data[i] != 0xFF:
            count += 1
            i += 1
            continue
        if i + 1 >= len(data):
            break
        op = data[i + 1]
        if op == 0xFF:  # a doubled FFh is one data byte
            count += 1
            i += 2
        elif op == 0xFA:  # subnegotiation, up to IAC SE
            end = data.find(b"\xff\xf0", i + 2)
            i = len(data) if end < 0 else end + 2
        elif op in (0xFB, 0xFC, 0xFD, 0xFE):  # WILL, WONT, DO, DONT and the option
            i += 3
        else:
            i += 2
    return count


def main():
    path, fd, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    data = read_bytes(path, fd)
    count = telnet_data(data) if sys.argv[4:] == ["telnet"] else len(data)
    print("%.1f" % (count / seconds))


if __name__ == "__main__":
    main()
