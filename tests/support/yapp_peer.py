#!/usr/bin/env python3
"""A second YAPP end for the tests, written from the protocol's public
description (the 1.1 packets and the checksum and resume extension) without
anything of the station's own engine. It speaks on stdin/stdout and prints one
line "RESULT <word> <reason>" on stderr when it is done.

  yapp_peer.py send FILE [--no-stamp] [--chunk N] [--cancel-after N] [--corrupt-dt K]
  yapp_peer.py receive DIR [--checksum] [--resume] [--refuse] [--cancel-after N]
"""
import os
import select
import sys
import time

SOH, STX, ETX, EOT, ENQ, ACK, DLE, NAK, CAN = 1, 2, 3, 4, 5, 6, 0x10, 0x15, 0x18
WAIT = 30.0


class Link:
    def __init__(self):
        self.fd_in = sys.stdin.fileno()
        self.fd_out = sys.stdout.fileno()
        self.pending = bytearray()

    def put(self, data):
        view = memoryview(bytes(data))
        while view:
            n = os.write(self.fd_out, view)
            view = view[n:]

    def _fill(self, timeout):
        ready, _, _ = select.select([self.fd_in], [], [], timeout)
        if not ready:
            return False
        chunk = os.read(self.fd_in, 65536)
        if not chunk:
            raise EOFError
        self.pending += chunk
        return True

    def byte(self, timeout=WAIT):
        end = time.monotonic() + timeout
        while not self.pending:
            left = end - time.monotonic()
            if left <= 0 or not self._fill(left):
                raise TimeoutError
        b = self.pending[0]
        del self.pending[0]
        return b

    def bytes(self, n, timeout=WAIT):
        return bytes(self.byte(timeout) for _ in range(n))

    def waiting(self):
        if not self.pending:
            self._fill(0)
        return bool(self.pending)

    def frame(self, checksum=False, timeout=WAIT):
        """One frame as (name, payload, checksum_ok)."""
        t = self.byte(timeout)
        if t in (ACK, ETX, EOT):
            s = self.byte()
            names = {(ACK, 1): 'RR', (ACK, 2): 'RF', (ACK, 3): 'AF', (ACK, 4): 'AT',
                     (ACK, 5): 'CA', (ACK, ACK): 'RT', (ETX, 1): 'EF', (EOT, 1): 'ET'}
            return names.get((t, s), 'junk'), b'', True
        if t == ENQ:
            s = self.byte()
            if s == 1:
                return 'SI', b'', True
            if s == 2:
                return 'RI', self.bytes(self.byte()), True
            return 'junk', b'', True
        if t == STX:
            n = self.byte() or 256
            data = self.bytes(n)
            ok = True
            if checksum:
                ok = self.byte() == (sum(data) & 0xFF)
            return 'DT', data, ok
        if t in (SOH, NAK, CAN, DLE):
            n = self.byte()
            body = self.bytes(n)
            if t == NAK:
                return ('RE' if body[:2] == b'R\0' else 'NR'), body, True
            return {SOH: 'HD', CAN: 'CN', DLE: 'TX'}[t], body, True
        return 'stray', bytes([t]), True


def finish(word, reason=''):
    sys.stderr.write('RESULT %s %s\n' % (word, reason))
    sys.stderr.flush()
    sys.exit(0)


def cancel(link, reason):
    link.put(bytes([CAN, len(reason)]) + reason.encode())
    end = time.monotonic() + WAIT
    while time.monotonic() < end:
        name, _, _ = link.frame(checksum=False)
        if name == 'CA':
            break
        if name == 'CN':
            link.put(bytes([ACK, 5]))
            break
    finish('cancelled', reason)


def peer_cancelled(link, body):
    link.put(bytes([ACK, 5]))
    finish('peer-cancelled', body.decode('latin-1'))


def dos_stamp(path):
    t = time.localtime(os.stat(path).st_mtime)
    if t.tm_year < 1980:
        return 0x0021, 0
    date = (t.tm_year - 1980) << 9 | t.tm_mon << 5 | t.tm_mday
    tod = t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec // 2
    return date, tod


def send(args):
    path = args[0]
    stamp = '--no-stamp' not in args
    chunk = int(opt(args, '--chunk', 256))
    cancel_after = int(opt(args, '--cancel-after', -1))
    corrupt = int(opt(args, '--corrupt-dt', -1))
    link = Link()
    data = open(path, 'rb').read()
    tries = 0
    while True:
        link.put(bytes([ENQ, 1]))
        try:
            name, body, _ = link.frame(timeout=5)
        except TimeoutError:
            tries += 1
            if tries > 3:
                finish('failed', 'no answer')
            continue
        if name == 'RR':
            break
        if name == 'NR':
            finish('refused', body.decode('latin-1'))
        if name == 'CN':
            peer_cancelled(link, body)
        finish('failed', 'answer ' + name)
    header = os.path.basename(path).encode() + b'\0' + str(len(data)).encode() + b'\0'
    if stamp:
        header += ('%04X%04X' % dos_stamp(path)).encode() + b'\0'
    link.put(bytes([SOH, len(header)]) + header)
    name, body, _ = link.frame()
    start, checksum = 0, False
    if name == 'RT':
        checksum = True
    elif name == 'RE':
        parts = body.split(b'\0')
        start = int(parts[1])
        checksum = len(parts) > 2 and parts[2] == b'C'
    elif name == 'NR':
        finish('refused', body.decode('latin-1'))
    elif name == 'CN':
        peer_cancelled(link, body)
    elif name != 'RF':
        finish('failed', 'answer ' + name)
    at, count = start, 0
    while at < len(data):
        if link.waiting():
            name, body, _ = link.frame()
            if name == 'CN':
                peer_cancelled(link, body)
            cancel(link, 'unexpected ' + name)
        if 0 <= cancel_after <= at - start:
            cancel(link, 'stopped by the test')
        piece = data[at:at + chunk]
        packet = bytes([STX, len(piece) & 0xFF]) + piece
        if checksum:
            total = sum(piece) & 0xFF
            if count == corrupt:
                total ^= 0x5A
            packet += bytes([total])
        link.put(packet)
        at += len(piece)
        count += 1
    link.put(bytes([ETX, 1]))
    name, body, _ = link.frame()
    if name == 'CN':
        peer_cancelled(link, body)
    if name != 'AF':
        finish('failed', 'answer to EF ' + name)
    link.put(bytes([EOT, 1]))
    try:
        link.frame(timeout=5)
    except (TimeoutError, EOFError):
        pass
    finish('done', 'checksum' if checksum else 'plain')


def receive(args):
    folder = args[0]
    want_checksum = '--checksum' in args
    resume = '--resume' in args
    refuse = '--refuse' in args
    cancel_after = int(opt(args, '--cancel-after', -1))
    link = Link()
    while True:
        name, body, _ = link.frame()
        if name == 'SI':
            break
    if refuse:
        reason = b'no room'
        link.put(bytes([NAK, len(reason)]) + reason)
        finish('refused', 'no room')
    link.put(bytes([ACK, 1]))
    words = []
    while True:
        name, body, _ = link.frame()
        if name == 'SI':
            continue
        if name == 'ET':
            link.put(bytes([ACK, 4]))
            finish('done', ' '.join(words))
        if name == 'CN':
            peer_cancelled(link, body)
        if name != 'HD':
            cancel(link, 'expected a header')
        fields = body.split(b'\0')
        file_name = os.path.basename(fields[0].decode('latin-1'))
        size = int(fields[1])
        has_stamp = len(fields) > 3 and len(fields[2]) == 8
        target = os.path.join(folder, file_name)
        checksum = want_checksum and has_stamp
        held = 0
        if resume and os.path.exists(target):
            held = os.path.getsize(target)
            reply = b'R\0' + str(held).encode() + b'\0' + (b'C\0' if checksum else b'')
            link.put(bytes([NAK, len(reply)]) + reply)
            out = open(target, 'ab')
        else:
            link.put(bytes([ACK, ACK]) if checksum else bytes([ACK, 2]))
            out = open(target, 'wb')
        got = held
        while True:
            name, body, ok = link.frame(checksum=checksum)
            if name == 'DT':
                if not ok:
                    out.close()
                    cancel(link, 'checksum error')
                out.write(body)
                out.flush()
                got += len(body)
                if 0 <= cancel_after <= got - held:
                    out.close()
                    cancel(link, 'stopped by the test')
            elif name == 'EF':
                out.close()
                link.put(bytes([ACK, 3]))
                words.append('%s:%d:%s' % (file_name, got, 'checksum' if checksum else 'plain'))
                if has_stamp:
                    d, t = int(fields[2][:4], 16), int(fields[2][4:], 16)
                    when = time.mktime(((d >> 9) + 1980, (d >> 5) & 15, d & 31,
                                        t >> 11, (t >> 5) & 63, (t & 31) * 2, 0, 0, -1))
                    os.utime(target, (when, when))
                break
            elif name == 'CN':
                out.close()
                peer_cancelled(link, body)
            elif name == 'stray':
                continue
            else:
                out.close()
                cancel(link, 'unexpected ' + name)


def opt(args, flag, default):
    return args[args.index(flag) + 1] if flag in args else default


def main():
    try:
        if sys.argv[1] == 'send':
            send(sys.argv[2:])
        else:
            receive(sys.argv[2:])
    except TimeoutError:
        finish('failed', 'timeout')
    except EOFError:
        finish('failed', 'eof')


main()
