#!/usr/bin/env python3
"""The keyboard focus comes back to the main window whenever a dialog or message box of ours
closes: the first line typed after the dialler connects, after the About box and after the
question on closing (answered No) reaches the host whole. No window manager runs, so nothing
but the program itself gives the focus back.

usage: program_focus.py WINORX
"""
import os
import time

from program_harness import Session, check, main, wait_until


def typed_line_reaches_host(s, text):
    """Types without focusing any window first, as a user would; the host must get every key."""
    start = len(s.record())
    s.type(text)
    s.key('Return')
    wait_until(lambda: text.encode() + b'\r' in s.record()[start:], 5,
               f'{text!r} typed after the dialog closed')


def after_dialling(s):
    s.open_menu('m')
    s.key('d')                                              # Dial...
    dialler = wait_until(lambda: s.find_window('Dialer'), 5, 'the dialler')
    s.focus(dialler)
    s.key('Return')                                         # its Dial button
    # The far end plays a modem with numeric results: OK to the set-up, then CONNECT 300.
    wait_until(lambda: b'ATE0V0\r' in s.record(), 10, 'the modem set-up')
    s.send(b'0\r')
    wait_until(lambda: b'5551234\r' in s.record(), 10, 'the dial command')
    time.sleep(1.0)                                         # the dialler discards what comes at once
    s.send(b'1\r')
    wait_until(lambda: not s.find_window('Dialer'), 10, 'the dialler to close on the connection')
    typed_line_reaches_host(s, 'first line after dialling')


def after_about_box(s):
    s.open_menu('f')
    s.key('a')                                              # About WinORX...
    box = wait_until(lambda: s.find_window('^About WinORX$', besides_main=True), 5, 'the About box')
    s.focus(box)
    s.key('Return')
    wait_until(lambda: not s.find_window('^About WinORX$', besides_main=True), 5, 'the About box to close')
    typed_line_reaches_host(s, 'first line after about')


def after_message_box(s):
    s.close_window()
    s.answer_box('ORX', 'alt+n')                            # OK to Break Connection? No
    typed_line_reaches_host(s, 'first line after the question')


def test(program):
    glb = 'hello=off\nphone=5551234\ndialwait=15\nflow=none\nhangup=hardware\n'
    for step in (after_dialling, after_about_box, after_message_box):
        with Session('program_focus', glb=glb) as s:
            # The dialler drops DTR first, which hangs a pty's host up: this one stays.
            s.com1 = "pty:trap '' HUP; " + s.com1[len('pty:'):]
            s.start(program)
            s.fifo = os.open(s.fifo_path, os.O_RDWR | os.O_NONBLOCK)
            s.sync()
            step(s)


if __name__ == '__main__':
    main(test, 'xwininfo')
