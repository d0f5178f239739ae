#!/usr/bin/env python3
"""The host of the display benchmark, on the terminal's pty: waits for a G typed on the
terminal, writes the file (a stream and its end marker), asks for the Device Attributes and
notes when the answer came (a terminal answers only after every byte before the question).
Then stays connected.

usage: writer.py FILE STAMP     (STAMP gets "start end" in monotonic seconds)
"""
import os
import re
import sys
import time
import tty

ASK = b'\x1b[c'
ANSWER = re.compile(rb'\x1b\[\?[0-9;]*c')


def wait_for(pattern):
    got = b''
    while not pattern.search(got):
        got += os.read(0, 64)


def main():
    path, stamp = sys.argv[1], sys.argv[2]
    tty.setraw(0)                         # no echo, no line editing: the answer arrives at once
    with open(path, 'rb') as f:
        data = f.read()
    wait_for(re.compile(b'G'))
    start = time.monotonic()
    view = memoryview(data)
    while view:
        view = view[os.write(1, view[:1 << 16]):]
    os.write(1, ASK)
    wait_for(ANSWER)
    end = time.monotonic()
    with open(stamp + '.tmp', 'w') as f:
        f.write(f'{start} {end}\n')
    os.rename(stamp + '.tmp', stamp)
    time.sleep(600)


if __name__ == '__main__':
    main()
