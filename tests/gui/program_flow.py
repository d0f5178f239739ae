#!/usr/bin/env python3
"""The real program on a pty line with the default software flow control, flooded by its host
while the screen is busy (the About box up): the host is held back by the program
not reading, and never gets an XOFF or XON typed into its programs.

usage: program_flow.py WINORX
"""
import time

from program_harness import HOST, Session, check, main, wait_until


def test(program):
    with Session('program_flow', glb='hello=off\nflow=xon\n') as s:
        s.com1 = f'pty:exec python3 {HOST} {s.record_path} {s.fifo_path} --flood'
        s.start(program)
        s.focus()
        first = s.shot()
        wait_until(lambda: s.shot().rgb != first.rgb, 5, 'the flood to show')
        for _ in range(2):                                      # the About box, twice
            s.open_menu('f')
            s.key('a')
            wait_until(lambda: s.find_window('^About WinORX$', besides_main=True), 5, 'the About box')
            time.sleep(1.5)
            s.key('Escape')
            wait_until(lambda: not s.find_window('^About WinORX$', besides_main=True), 5, 'the About box to close')
            time.sleep(1.0)
        s.key('a')
        wait_until(lambda: b'a' in s.record(), 5, 'a key after the flood')
        sent = s.record()
        check(b'\x13' not in sent and b'\x11' not in sent, f'flow control bytes reached the host: {sent[:80]!r}')


if __name__ == '__main__':
    main(test, 'xwininfo')
