#!/usr/bin/env python3
"""Real key presses (xdotool on Xvfb) into the real program, and the bytes its host receives
on the pty, against a table per terminal mode; and Hold Screen, which stops the display
while the host goes on sending and then shows everything, with nothing lost.

usage: program_keys.py WINORX
"""
import os
import time

from program_harness import Session, check, main, wait_until

ESC, CSI, SS3 = b'\x1b', b'\x1b[', b'\x1bO'
CELL_H = 14
MARK = b'g'        # pressed after every key: what came before it is that key's output

# Keypad keys by their X names without Num Lock, so xdotool adds no modifier; the program
# keeps Num Lock on and reads them as the digits.
KP = ['KP_Insert', 'KP_End', 'KP_Down', 'KP_Next', 'KP_Left', 'KP_Begin', 'KP_Right', 'KP_Home', 'KP_Up', 'KP_Prior']

# (what the host sends first, [(keys, bytes the host must receive)])
PHASES = [
    (b'', [
        ('Up', CSI + b'A'), ('Down', CSI + b'B'), ('Right', CSI + b'C'), ('Left', CSI + b'D'),
        ('shift+Up', b'8'), ('shift+Left', b'4'),
        *[(KP[d], b'%d' % d) for d in range(10)],
        ('KP_Delete', b'.'), ('KP_Add', b'\r'), ('KP_Enter', b'\r'),
        # Shift gives the keypad its cursor and editing keys (the DEC editing keypad here).
        ('shift+KP_End', CSI + b'5~'), ('shift+KP_Down', CSI + b'B'), ('shift+KP_Next', CSI + b'6~'),
        ('shift+KP_Left', CSI + b'D'), ('shift+KP_Right', CSI + b'C'), ('shift+KP_Home', CSI + b'2~'),
        ('shift+KP_Up', CSI + b'A'), ('shift+KP_Prior', CSI + b'3~'),
        ('Num_Lock', SS3 + b'P'), ('KP_Divide', SS3 + b'Q'), ('KP_Multiply', SS3 + b'R'), ('KP_Subtract', SS3 + b'S'),
        ('ctrl+KP_Multiply', b','), ('ctrl+KP_Subtract', b'-'),
        ('F2', b''), ('F3', b''), ('F4', SS3 + b'S'),
        ('shift+F1', CSI + b'23~'), ('shift+F2', CSI + b'24~'), ('shift+F3', CSI + b'25~'), ('shift+F4', CSI + b'26~'),
        ('shift+F5', CSI + b'28~'),
        ('F6', CSI + b'17~'), ('F7', CSI + b'18~'), ('F8', CSI + b'19~'), ('F9', CSI + b'20~'), ('F10', CSI + b'21~'),
        ('shift+F6', CSI + b'29~'), ('shift+F7', CSI + b'31~'), ('shift+F8', CSI + b'32~'), ('shift+F9', CSI + b'33~'),
        ('shift+F10', CSI + b'34~'), ('F11', CSI + b'28~'), ('F12', CSI + b'29~'), ('shift+F12', CSI + b'29~'),
        ('ctrl+F6', b''), ('ctrl+shift+F1', b''),
        ('Insert', CSI + b'1~'), ('Home', CSI + b'2~'), ('Prior', CSI + b'3~'), ('Delete', CSI + b'4~'),
        ('End', CSI + b'5~'), ('Next', CSI + b'6~'), ('shift+Home', b'7'), ('shift+End', b'1'),
        ('ctrl+Prior', b''), ('ctrl+Next', b''),
        ('ctrl+a', b'\x01'), ('ctrl+c', b'\x03'), ('ctrl+h', b'\x08'), ('ctrl+i', b'\x09'), ('ctrl+m', b'\r'),
        ('ctrl+shift+2', b'\x00'), ('BackSpace', b'\x7f'), ('ctrl+BackSpace', b'\x08'),
        ('Return', b'\r'), ('Tab', b'\t'), ('shift+1', b'!'), ('shift+2', b'@'), ('a', b'a'), ('shift+a', b'A'),
    ]),
    # Application cursor keys, application keypad, and the host's user-defined keys F6 and Shift+F6.
    (CSI + b'?1h' + ESC + b'=' + ESC + b'P1;1|17/41;29/4c6f636b6564' + ESC + b'\\', [
        ('Up', SS3 + b'A'), ('Down', SS3 + b'B'), ('Right', SS3 + b'C'), ('Left', SS3 + b'D'),
        *[(KP[d], SS3 + bytes([ord('p') + d])) for d in range(10)],
        ('KP_Delete', SS3 + b'n'), ('KP_Add', SS3 + b'M'), ('shift+Up', SS3 + b'x'), ('shift+KP_Up', SS3 + b'A'),
        ('ctrl+KP_Multiply', SS3 + b'l'), ('ctrl+KP_Subtract', SS3 + b'm'), ('Num_Lock', SS3 + b'P'),
        ('ctrl+F6', b'A'), ('ctrl+shift+F6', b'Locked'), ('F6', CSI + b'17~'),
    ]),
    # Newline mode: Return sends CR LF, the keypad's Enter key position still CR.
    (CSI + b'?1l' + ESC + b'>' + CSI + b'20h', [
        ('Return', b'\r\n'), ('KP_Add', b'\r'), ('Up', CSI + b'A'),
    ]),
]

# An 84-key keyboard with the IBM editing-key arrangement and Backspace as BS.
UNENHANCED_GLB = 'hello=off\nkeyboard=unenhanced\nkeypad=ibm\nbacksp=bs\n'
UNENHANCED_KEYS = [
    ('F1', SS3 + b'P'), ('F2', SS3 + b'Q'), ('F3', SS3 + b'R'), ('F4', SS3 + b'S'), ('shift+F1', CSI + b'23~'),
    ('KP_Multiply', b','), ('KP_Subtract', b'-'),
    ('Insert', CSI + b'2~'), ('Home', CSI + b'1~'), ('Prior', CSI + b'5~'), ('Delete', CSI + b'3~'),
    ('End', CSI + b'4~'), ('Next', CSI + b'6~'), ('BackSpace', b'\x08'), ('ctrl+BackSpace', b'\x7f'),
]

# VT52 mode (entered and left by the host), synchronised with its identify request.
VT52_KEYS = (CSI + b'20l' + CSI + b'?2l' + ESC + b'=', [
    ('Up', ESC + b'A'), ('Left', ESC + b'D'), (KP[5], ESC + b'?u'), ('KP_Delete', ESC + b'?n'),
    ('Num_Lock', ESC + b'P'), ('KP_Subtract', ESC + b'S'), ('shift+F2', b''), ('F6', b''),
])


def press(s, keys):
    """The bytes one key press sends, found by the marker key pressed after it."""
    start = len(s.record())
    s.key(keys, MARK.decode())
    end = time.monotonic() + 3
    while time.monotonic() < end:
        got = s.record()[start:]
        if MARK in got:
            return got[:got.index(MARK)]
        time.sleep(0.02)
    # A key that held the screen swallowed the marker: release it.
    s.key('Escape')
    return b'(nothing, not even the marker: ' + s.record()[start:] + b')'


def run_table(s, table, vt52=False):
    failures = []
    for keys, expected in table:
        got = press(s, keys)
        if got != expected:
            failures.append(f'{keys}: sent {got!r}, expected {expected!r}')
    return failures


def test_tables(s):
    failures = []
    for setup, table in PHASES:
        s.send(setup)
        s.sync()
        failures += run_table(s, table)
    setup, table = VT52_KEYS
    s.send(setup)
    s.sync(vt52=True)
    failures += [f + ' (VT52)' for f in run_table(s, table)]
    s.send(ESC + b'<' + ESC + b'>')
    s.sync()
    check(not failures, 'keys sent the wrong bytes:\n  ' + '\n  '.join(failures))


def log_file_toggle(s, closing):
    s.open_menu('f')
    s.key('l')
    if closing:
        s.answer_box('WinORX', 'Return')


def test_hold_screen(s):
    """F1 stops the display and the host (XOFF); a key resumes (XON); the log holds every byte."""
    s.send(CSI + b'H' + CSI + b'2J' + b'before the hold\r\n')
    s.sync()
    log_file_toggle(s, closing=False)
    s.focus()
    start = len(s.record())
    s.key('F1')
    wait_until(lambda: b'\x13' in s.record()[start:], 5, 'XOFF from Hold Screen')
    held = s.settled_shot()
    flood = b''.join(b'held line %05d with some text to fill it up\r\n' % i for i in range(2000))
    s.send(flood)
    time.sleep(1.5)
    # Only the caret's row may differ (it blinks); the host's lines would show on every row.
    changed = held.rows_differing(s.shot(), CELL_H, top=held.height - 24 * CELL_H)
    check(changed in ([], [1]), f'rows {changed} changed while the screen was held')
    s.save(held, 'held')
    s.key('x')                                   # any key ends the hold and is consumed
    wait_until(lambda: b'\x11' in s.record()[start:], 5, 'XON after the hold')
    s.sync(timeout=20)
    after = s.record()[start:]
    check(b'x' not in after.replace(b'\x13', b'').replace(b'\x11', b''), f'the key ending the hold was sent: {after!r}')
    s.save(s.settled_shot(), 'released')
    log_file_toggle(s, closing=True)
    with open(os.path.join(s.dir, 'WINORX.L00'), 'rb') as f:
        log = f.read()
    check(flood in log, f'the log lacks part of what the host sent while held ({len(log)} bytes logged)')


def test_unenhanced(s):
    failures = run_table(s, UNENHANCED_KEYS)
    check(not failures, 'keys of the 84-key keyboard sent the wrong bytes:\n  ' + '\n  '.join(failures))
    # Scroll Lock holds the screen here: XOFF, and the next key only sends XON.
    start = len(s.record())
    s.key('Scroll_Lock')
    wait_until(lambda: b'\x13' in s.record()[start:], 5, 'XOFF from Scroll Lock')
    s.key('x')
    wait_until(lambda: b'\x11' in s.record()[start:], 5, 'XON after the Scroll Lock hold')
    time.sleep(0.3)
    check(s.record()[start:] == b'\x13\x11', f'Scroll Lock hold sent {s.record()[start:]!r}')


def test(program):
    with Session('program_keys') as s:
        s.start(program)
        s.focus()
        test_tables(s)
        test_hold_screen(s)
    with Session('program_keys_unenhanced', glb=UNENHANCED_GLB) as s:
        s.start(program)
        s.focus()
        test_unenhanced(s)


if __name__ == '__main__':
    main(test, 'xwininfo')
