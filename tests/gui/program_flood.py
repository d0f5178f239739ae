#!/usr/bin/env python3
"""The real program while its host floods it with text: the screen keeps changing, and a key,
the menu and closing the window are still answered within a moment.

usage: program_flood.py WINORX
"""
import time

from program_harness import HOST, Session, check, main, wait_until


def answered(what, action, condition, limit=3.0):
    t0 = time.monotonic()
    action()
    wait_until(condition, limit, what)
    seconds = time.monotonic() - t0
    print(f'{what}: {seconds:.2f} s')


def test(program):
    with Session('program_flood') as s:
        s.com1 = f'pty:exec python3 {HOST} {s.record_path} {s.fifo_path} --flood'
        s.start(program)
        s.focus()
        first = s.shot()
        wait_until(lambda: s.shot().rgb != first.rgb, 5, 'the flood to show')
        s.save(s.shot(), 'flooding')
        answered('a key reaching the host', lambda: s.key('a'), lambda: b'a' in s.record())
        popup = []
        answered('the Modem menu opening', lambda: popup.append(s.open_menu('m')), lambda: popup)
        s.key('Escape')
        answered('the window closing', s.close_window, lambda: s.program.poll() is not None, limit=5.0)
        check(s.program.returncode == 0, f'exit status {s.program.returncode}')


if __name__ == '__main__':
    main(test, 'xwininfo')
