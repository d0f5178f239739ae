#!/usr/bin/env python3
"""The real program starting on a pty line with a phone number configured: its window and
menu bar, a greyed command refused next to an enabled one, idle CPU while connected, and the
question before breaking the connection on Exit and on closing the window.

usage: program_startup.py WINORX
"""
import time

from program_harness import Session, check, main, wait_until

MENUS = 'fesmt'          # File Edit Setup Modem Transfer, by their mnemonics
MODEM_ITEMS = 4          # Dial... Login Hangup Number


def new_windows(s, before):
    return [(w, name) for w, name in s.windows() if w not in before]


def close_popup(s, popup):
    s.key('Escape')
    wait_until(lambda: popup not in {w for w, _ in s.windows()}, 5, 'the menu to close')


def test(program):
    glb = 'hello=off\nphone=5551234\nhangup=hardware\n'
    with Session('program_startup', glb=glb) as s:
        s.start(program)
        s.send(b'WinORX on a pty\r\n')
        s.sync()
        s.save(s.settled_shot(), 'window')

        # The five menus open in their order along the bar.
        lefts = []
        for letter in MENUS:
            popup = s.open_menu(letter)
            lefts.append(s.geometry(popup)[0])
            if letter == 'm':
                s.save(s.shot(popup), 'modem_menu')
            close_popup(s, popup)
        check(lefts == sorted(lefts) and len(set(lefts)) == len(MENUS), f'menu popups out of order: {lefts}')

        # Number (one phone number only) is greyed: a click on it opens nothing and leaves the menu open.
        popup = s.open_menu('m')
        before = {w for w, _ in s.windows()}
        s.click_item(popup, 3, MODEM_ITEMS)
        time.sleep(1.0)
        check(popup in before and not new_windows(s, before), f'greyed Number acted: {new_windows(s, before)}')
        close_popup(s, popup)
        # Dial... at the same place in the list is enabled and opens the dialler.
        popup = s.open_menu('m')
        before = {w for w, _ in s.windows()}
        s.click_item(popup, 0, MODEM_ITEMS)
        dialler = wait_until(lambda: s.find_window('Dialer'), 5, 'the dialler dialog from an enabled item')
        s.focus(dialler)
        s.key('Escape')
        wait_until(lambda: not s.find_window('Dialer'), 5, 'the dialler to close on Escape')

        # Idle while connected.
        s.sync()
        time.sleep(0.5)
        t0, c0 = time.monotonic(), s.cpu_seconds()
        time.sleep(10)
        percent = 100 * (s.cpu_seconds() - c0) / (time.monotonic() - t0)
        print(f'idle_cpu_percent={percent:.2f}')
        check(percent < 1.0, f'idle CPU {percent:.2f}% while connected')

        # Exit asks; No keeps the window and the line, and reception goes on.
        s.open_menu('f')
        s.key('e')
        s.answer_box('ORX', 'alt+n')
        check(s.program.poll() is None and s.host_alive(), 'No to the question ended the connection')
        s.send(b'still connected\r\n')
        s.sync()

        # Closing the window asks the same; Yes drops the line and ends the program.
        s.close_window()
        box = wait_until(lambda: s.find_window('^ORX$'), 5, 'the question on closing')
        s.save(s.shot(box), 'question')
        s.answer_box('ORX', 'alt+y')
        wait_until(lambda: s.program.poll() is not None, 10, 'the program to end after Yes')
        check(s.program.returncode == 0, f'exit status {s.program.returncode}')
        wait_until(lambda: not s.host_alive(), 5, 'the host to be hung up')


if __name__ == '__main__':
    main(test, 'xwininfo')
