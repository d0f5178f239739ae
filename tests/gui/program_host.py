#!/usr/bin/env python3
"""The host end of a test's pty: records every byte the terminal sends, and writes to the
terminal whatever the test puts into a control FIFO. RECORD.size holds the pty's window size
as "ROWS COLUMNS", rewritten whenever it changes (SIGWINCH).

usage: program_host.py RECORD FIFO [--flood]     (--flood: writes lines without end as well)
"""
import os
import select
import signal
import sys
import termios
import tty


def write_size(path):
    size = os.get_terminal_size(0)
    with open(path + '.tmp', 'w') as f:
        f.write(f'{size.lines} {size.columns}\n')
    os.replace(path + '.tmp', path)


def main():
    record_path, fifo_path = sys.argv[1], sys.argv[2]
    write_size(record_path + '.size')
    signal.signal(signal.SIGWINCH, lambda *_: write_size(record_path + '.size'))
    flood = b''.join(b'flooding line %04d of text that keeps coming\r\n' % i for i in range(1000))
    flooding = '--flood' in sys.argv[3:]
    with open(record_path + '.pid', 'w') as f:
        f.write(str(os.getpid()))
    tty.setraw(0, termios.TCSANOW)
    os.set_blocking(1, False)
    # Opened for reading and writing so that the FIFO never reports end of file between writers.
    fifo = os.open(fifo_path, os.O_RDWR)
    pending = bytearray()      # for the terminal; kept here while it does not read, so input is still recorded
    with open(record_path, 'ab', buffering=0) as record:
        while True:
            if flooding and not pending:
                pending += flood
            ready, writable, _ = select.select([0, fifo], [1] if pending else [], [])
            if 0 in ready:
                data = os.read(0, 65536)
                if not data:
                    return
                record.write(data)
            if fifo in ready:
                pending += os.read(fifo, 65536)
            if writable and pending:
                try:
                    del pending[:os.write(1, pending)]
                except BlockingIOError:
                    pass


if __name__ == '__main__':
    try:
        main()
    except OSError:
        pass          # the terminal hung up
