#!/usr/bin/env python3
"""UTF-8 mode and colours per cell in the real program: a host's Latin, Greek, box drawing and
CJK text drawn with glyphs (a wide one over its two cells, a code point no font has as the error
glyph), typed characters sent as UTF-8, copy and paste through the X clipboard in UTF-8, and the
cells' own colours (a coloured word, SGR 0, 39/49, 256 and direct colours, an erase with a
coloured background) kept through a scroll and a repaint from the screen model; the screen
image in UTF-8.

usage: program_utf8.py WINORX
"""
import time
from types import SimpleNamespace

from program_clipboard import cell_point, clipboard, set_clipboard
from program_drawing import check_like_a_repaint
from program_harness import Session, check, main, wait_until
from program_shell import screen_text

ESC = b'\x1b'
CELL_W, CELL_H = 9, 14
WHITE = (255, 255, 255)
GLB = 'hello=off\nutf8=on\ncolours=cell\nforecolor=black\nbackcolor=white\n'


def cell_pixels(image, top, row, col, cols=1):
    return [image.px(col * CELL_W + x, top + row * CELL_H + y) for y in range(CELL_H) for x in range(cols * CELL_W)]


def inked(image, top, row, col):
    """Pixels of a cell that are not the white background."""
    return sum(p != WHITE for p in cell_pixels(image, top, row, col))


def test_glyphs(s):
    # Columns: é 0, Ω 2, box 4-6, 日 8-9, 本 10-11, a plane-16 private-use character 13, and the
    # error character of SUB at 15.
    s.send(ESC + b'[H' + ESC + b'[2J' + '\u00e9 \u03a9 \u250c\u2500\u2510 \u65e5\u672c \U0010FFFD '.encode() + b'\x1a')
    s.sync()
    shot = s.settled_shot()
    path = s.save(shot, 'glyphs')
    top = shot.height - 24 * CELL_H
    for name, col in (('é', 0), ('Ω', 2), ('┌', 4), ('─', 5), ('┐', 6), ('日 left', 8), ('日 right', 9),
                      ('本 left', 10), ('本 right', 11), ('the error glyph', 13)):
        check(inked(shot, top, 0, col) > 4, f'{name} at column {col} is blank ({path})')
    for col in (1, 3, 7, 12, 14):
        check(inked(shot, top, 0, col) == 0, f'column {col} should be blank')
    check(cell_pixels(shot, top, 0, 13) == cell_pixels(shot, top, 0, 15),
          f'a character no font has is not drawn as the error glyph ({path})')
    # The screen image holds the same characters, in UTF-8.
    first = screen_text(s, 0, 'utf-8')[0]
    want = '\u00e9 \u03a9 \u250c\u2500\u2510 \u65e5\u672c \U0010FFFD '
    check(first.startswith(want), f'the screen image row is {first!r}, expected it to start {want!r}')
    # The line-drawing characters join across their cells, as DEC graphics do.
    middle = top + CELL_H // 2
    row_of_line = [y for y in range(top, top + CELL_H) if shot.px(5 * CELL_W, y) != WHITE]
    check(row_of_line, 'no line in ─')
    y = row_of_line[0]
    check(all(shot.px(x, y) != WHITE for x in range(4 * CELL_W + CELL_W // 2 + 1, 7 * CELL_W - CELL_W // 2)),
          f'the box line at y {y - top} has gaps (middle {middle - top})')


def test_typing(s):
    s.focus()
    start = len(s.record())
    # Characters outside the keymap are typed on a spare key that xdotool maps for each one and
    # maps back afterwards; on a busy machine the program must get the time to see the mapping.
    s.type('\u00e9\u20ac\u65e5', delay_ms=150)
    want = bytes.fromhex('c3a9e282ace697a5')
    try:
        wait_until(lambda: len(s.record()) >= start + len(want), 5, 'the typed characters at the host')
    finally:
        got = s.record()[start:]
    check(got == want, f'typing é€日 sent {got.hex(" ")}, expected {want.hex(" ")}')


def test_copy_paste(s):
    s.send(ESC + b'[H' + ESC + b'[2J' + b'\r\n' + 'na\u00efve \u65e5\u672c e\u0301!'.encode())
    s.sync()
    start, end = cell_point(s, 1, 0), cell_point(s, 1, 12)
    s.mouse('mousemove', *map(str, start), 'mousedown', '1')
    s.mouse('mousemove', str(start[0] + 30), str(start[1]))
    s.mouse('mousemove', *map(str, end))
    time.sleep(0.3)
    s.mouse('mouseup', '1')
    s.settled_shot()
    s.mouse('click', '3')
    want = 'na\u00efve \u65e5\u672c e\u0301'.encode()
    got = wait_until(lambda: clipboard(s), 5, 'text on the clipboard')
    check(got == want, f'clipboard {got!r}, expected {want!r}')
    text = 'gr\u00fc\u00df \u65e5\u672c \u20ac'.encode()
    set_clipboard(s, text)
    before = len(s.record())
    s.mouse('mousemove', *map(str, cell_point(s, 10, 10)), 'click', '3')
    wait_until(lambda: len(s.record()) >= before + len(text), 5, 'the pasted text at the host')
    time.sleep(0.3)
    got = s.record()[before:]
    check(got == text, f'the host received {got!r} from a paste, expected {text!r}')


def dominant(pixels, besides):
    """The most frequent colour of a cell other than `besides`."""
    counts = {}
    for p in pixels:
        if p != besides:
            counts[p] = counts.get(p, 0) + 1
    return max(counts, key=counts.get) if counts else None


def check_colours(shot, top, row_offset, what):
    def bg(row, col):
        return shot.px(col * CELL_W + 1, top + (row + row_offset) * CELL_H + 1)

    def ink(row, col, background):
        return dominant(cell_pixels(shot, top, row + row_offset, col), background)

    red_ink = ink(0, 7, WHITE)
    check(red_ink is not None and red_ink[0] > 150 and red_ink[1] < 60 and red_ink[2] < 60,
          f'{what}: the coloured word is drawn in {red_ink}')
    check(ink(0, 0, WHITE) is not None and max(ink(0, 0, WHITE)) < 100, f'{what}: the plain word is not black')
    check(ink(0, 12, WHITE) is not None and max(ink(0, 12, WHITE)) < 100, f'{what}: SGR 0 did not give black back')
    check(bg(1, 0) == (0, 0, 238), f'{what}: SGR 44 background is {bg(1, 0)}')
    check(bg(1, 1) == WHITE, f'{what}: SGR 49 kept background {bg(1, 1)}')
    check(bg(2, 0) == (255, 0, 0), f'{what}: 256-colour background 196 is {bg(2, 0)}')
    check(bg(2, 2) == (10, 20, 30), f'{what}: direct-colour background is {bg(2, 2)}')
    check(bg(3, 40) == (0, 205, 0) and bg(3, 79) == (0, 205, 0), f'{what}: the erase with a green background left {bg(3, 40)}')
    check(bg(4, 40) == WHITE, f'{what}: the row after the erase is {bg(4, 40)}')


def test_cell_colours(s):
    s.send(ESC + b'[H' + ESC + b'[2J' + ESC + b'[3;1Hplain  ' + ESC + b'[31mred' + ESC + b'[0m  black\r\n'
           + ESC + b'[31;44mA' + ESC + b'[39;49mB\r\n'
           + ESC + b'[48;5;196m  ' + ESC + b'[48;2;10;20;30m  ' + ESC + b'[0m\r\n'
           + ESC + b'[42m' + ESC + b'[K' + ESC + b'[0m\r\n')
    s.sync()
    shot = s.settled_shot()
    s.save(shot, 'colours')
    top = shot.height - 24 * CELL_H
    check_colours(shot, top, 2, 'as written')
    # Two lines scroll the screen: the colours move up with their cells.
    s.send(ESC + b'[?25l' + ESC + b'[24;1H\r\n\r\n')   # no caret to tell the repaint apart
    s.sync()
    back = s.settled_shot()
    s.save(back, 'colours_scrolled')
    check_colours(back, top, 0, 'after a scroll')
    scroll_bar = back.width - 80 * CELL_W
    grid = SimpleNamespace(top=top, cw=CELL_W, ch=CELL_H)
    check_like_a_repaint(s, grid, scroll_bar, back, 'cell colours')


def test(program):
    with Session('program_utf8', glb=GLB) as s:
        s.start(program)
        test_glyphs(s)
        test_typing(s)
        test_copy_paste(s)
        test_cell_colours(s)


if __name__ == '__main__':
    main(test, 'xwininfo', 'xclip', 'xdotool')
