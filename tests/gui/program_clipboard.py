#!/usr/bin/env python3
"""Text out of and into the real program: a mouse drag selects screen text and the right button
copies it to the X clipboard; clipboard text pasted (right button, Edit > Paste) reaches the
host unchanged; Edit > Clear empties the clipboard; the host's printer-controller text lands
in a PDF and not on the screen.

usage: program_clipboard.py WINORX
"""
import os
import shutil
import subprocess
import time

from program_harness import Session, check, main, wait_until

ESC = b'\x1b'
CELL_W, CELL_H = 9, 14


def cell_point(s, row, col):
    """Screen coordinates of the middle of a cell."""
    x, y, _, h = s.geometry()
    top = y + h - 24 * CELL_H
    return x + col * CELL_W + CELL_W // 2, top + row * CELL_H + CELL_H // 2


def is_inverted(image, top, row, col):
    """Most of a highlighted cell has the text colour; most of any other cell the background's."""
    bg = image.px(CELL_W * 79 + 1, top + 20 * CELL_H)
    pixels = [image.px(col * CELL_W + x, top + row * CELL_H + y) for y in range(CELL_H) for x in range(CELL_W)]
    return sum(p == bg for p in pixels) < len(pixels) // 2


def clipboard(s):
    r = subprocess.run(['xclip', '-o', '-selection', 'clipboard'], env=s.env, capture_output=True, timeout=5)
    return r.stdout if r.returncode == 0 else None


def set_clipboard(s, data):
    """xclip owns the selection in the foreground until the session ends it (or another owner comes)."""
    p = s.spawn(['xclip', '-quiet', '-i', '-selection', 'clipboard'], stdin=subprocess.PIPE,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    p.stdin.write(data)
    p.stdin.close()
    wait_until(lambda: clipboard(s) == data, 5, 'xclip to own the clipboard')


def test_selection_copy(s):
    s.send(ESC + b'[H' + ESC + b'[2J' + b'alpha beta gamma\r\nsecond line here\r\nthird')
    s.sync()
    start, end = cell_point(s, 0, 6), cell_point(s, 1, 6)
    s.mouse('mousemove', *map(str, start), 'mousedown', '1')
    s.mouse('mousemove', str(start[0] + 40), str(start[1] + 3))
    s.mouse('mousemove', *map(str, end))
    time.sleep(0.3)
    s.mouse('mouseup', '1')
    selected = s.settled_shot()
    s.save(selected, 'selection')
    # The highlight covers the rest of row 0 from column 6 and row 1 before column 6.
    top = selected.height - 24 * CELL_H
    inverted = [(r, c) for r in range(3) for c in range(80) if is_inverted(selected, top, r, c)]
    expected = [(0, c) for c in range(6, 80)] + [(1, c) for c in range(6)]
    check(inverted == expected, f'highlighted cells {inverted[:3]}..{inverted[-3:]}, expected row 0 from 6 and row 1 to 5')
    s.mouse('click', '3')
    want = b'beta gamma' + b' ' * 64 + b'\r\nsecond'
    got = wait_until(lambda: clipboard(s), 5, 'text on the clipboard')
    check(got == want, f'clipboard {got!r}, expected {want!r}')
    after = s.settled_shot()
    check(not any(is_inverted(after, top, 0, c) for c in range(80)), 'the highlight stayed after the copy')


def test_paste(s):
    start = len(s.record())
    text = 'echo one\r\necho two caf\u00e9'.encode()
    set_clipboard(s, text)
    s.mouse('mousemove', *map(str, cell_point(s, 10, 10)), 'click', '3')
    want = b'echo one\r\necho two caf\xe9'
    wait_until(lambda: len(s.record()) >= start + len(want), 5, 'the pasted text at the host')
    time.sleep(0.3)
    got = s.record()[start:]
    check(got == want, f'the host received {got!r} from a right-click paste, expected {want!r}')
    # Edit > Paste sends the same; Edit > Clear empties the clipboard.
    start = len(s.record())
    s.open_menu('e')
    s.key('p')
    wait_until(lambda: len(s.record()) >= start + len(want), 5, 'the text of Edit > Paste at the host')
    got = s.record()[start:]
    check(got == want, f'Edit > Paste sent {got!r}')
    s.open_menu('e')
    s.key('l')
    wait_until(lambda: not clipboard(s), 5, 'Edit > Clear to empty the clipboard')


def test_printer_controller(s, pdf):
    s.send(ESC + b'[H' + ESC + b'[2J' + b'on the screen\r\n')
    s.sync()
    before = s.settled_shot()
    s.send(ESC + b'[5iprinted, not shown\r\nsecond printed line\r\n' + ESC + b'[4i')
    s.sync()
    wait_until(lambda: os.path.exists(pdf) and os.path.getsize(pdf) > 0, 10, 'the PDF file')
    text = subprocess.run(['pdftotext', '-layout', pdf, '-'], capture_output=True, timeout=10).stdout.decode()
    check('printed, not shown' in text and 'second printed line' in text, f'PDF text {text!r}')
    check('on the screen' not in text, 'screen text reached the printer')
    shutil.copy(pdf, os.path.join(s.out_dir, 'program_clipboard_printout.pdf'))
    top = before.height - 24 * CELL_H
    changed = before.rows_differing(s.settled_shot(), CELL_H, top=top)
    check(changed in ([], [1]), f'printer-controller text changed rows {changed} of the screen')


def test(program):
    with Session('program_clipboard') as s:
        pdf = os.path.join(s.dir, 'printout.pdf')
        s.extra_env['ORX_PRINTER'] = 'pdf:' + pdf
        s.start(program)
        s.focus()
        test_selection_copy(s)
        test_paste(s)
        test_printer_controller(s, pdf)


if __name__ == '__main__':
    main(test, 'xwininfo', 'xclip', 'pdftotext')
