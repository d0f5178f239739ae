#!/usr/bin/env python3
"""The host of the display benchmark, on the terminal's pty: waits for a G typed on the
terminal, writes the file, asks for the cursor position and notes when the answer came (the
terminal answers only after every byte before the question). Then stays connected.

usage: writer.py FILE STAMP     (STAMP gets "start end" in monotonic seconds)
"""
import os
import sys
import time
import tty

ASK = b'\x1b[6n'


def wait_for(final):
    got = b''
    while final not in got:
        got += os.read(0, 64)


def main():
    path, stamp = sys.argv[1], sys.argv[2]
    tty.setraw(0)                         # no echo, no line editing: the answer arrives at once
    with open(path, 'rb') as f:
        data = f.read()
    wait_for(b'G')
    start = time.monotonic()
    view = memoryview(data)
    while view:
        view = view[os.write(1, view[:1 << 16]):]
    os.write(1, ASK)
    wait_for(b'R')
    end = time.monotonic()
    with open(stamp + '.tmp', 'w') as f:
        f.write(f'{start} {end}\n')
    os.rename(stamp + '.tmp', stamp)
    time.sleep(600)


if __name__ == '__main__':
    main()
