# Reads raw 16-bit mono samples on standard input and sends them to a UDP port
# on loopback in datagrams of at most 1024 bytes, at the real sample rate, so
# that a software modem listening there hears a sound card in real time.
# Usage: audio_pace.py PORT RATE
import socket
import sys
import time

port = int(sys.argv[1])
bytes_per_second = int(sys.argv[2]) * 2
out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
start = time.monotonic()
sent = 0
source = sys.stdin.buffer
while True:
    data = source.read1(1024)
    if not data:
        break
    for i in range(0, len(data), 1024):
        chunk = data[i:i + 1024]
        out.sendto(chunk, ("127.0.0.1", port))
        sent += len(chunk)
        ahead = sent / bytes_per_second - (time.monotonic() - start)
        if ahead > 0.05:
            time.sleep(ahead - 0.05)
        if ahead < -1:  # after a pause in the output: real time starts again
            start = time.monotonic()
            sent = 0
