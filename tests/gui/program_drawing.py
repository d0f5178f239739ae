#!/usr/bin/env python3
"""Pixels of the real window for a few fixture streams: the client area's cell grid, reverse,
underline and bold cells, a line-drawing box whose lines join across cells, double-width and
double-height lines, 132 columns, and scrolled regions and the display benchmark's streams that
must look exactly like a repaint of the whole screen from the screen model.

usage: program_drawing.py WINORX
"""
import time

from display_streams import STREAMS
from program_harness import Session, check, main, wait_until

ESC = b'\x1b'
CELL_W, CELL_H = 9, 14          # the base cell on a display over 720 wide and over 480 high
STREAM_SIZE = 256 * 1024


class Grid:
    """Cells of a screenshot of the main window."""

    def __init__(self, image, top, cw, ch, fg, bg):
        self.image, self.top, self.cw, self.ch, self.fg, self.bg = image, top, cw, ch, fg, bg

    def is_fg(self, x, y):
        p = self.image.px(x, y)
        return sum(abs(a - b) for a, b in zip(p, self.fg)) < sum(abs(a - b) for a, b in zip(p, self.bg))

    def origin(self, row, col):
        return col * self.cw, self.top + row * self.ch

    def fg_box(self, row, col, cols=1, rows=1):
        """Bounding box (x0, y0, x1, y1) of the foreground pixels in a block of cells, relative to it."""
        x0, y0 = self.origin(row, col)
        pts = [(x, y) for y in range(rows * self.ch) for x in range(cols * self.cw) if self.is_fg(x0 + x, y0 + y)]
        check(pts, f'no glyph at row {row} column {col}')
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        return min(xs), min(ys), max(xs), max(ys)

    def fg_count(self, row, col):
        x0, y0 = self.origin(row, col)
        return sum(self.is_fg(x0 + x, y0 + y) for y in range(self.ch) for x in range(self.cw))


def measure_grid(image, cols):
    """The cell grid from the reverse-video bars of the first and the last row: (top, cell width,
    cell height, foreground colour)."""
    fg = image.px(1, image.height - 1)
    top = next(y for y in range(image.height) if image.px(1, y) == fg)
    ch = next(y for y in range(top, image.height) if image.px(1, y) != fg) - top
    bar_w = next((x for x in range(image.width) if image.px(x, top) != fg), image.width)
    check(bar_w % cols == 0, f'a bar of {cols} reverse cells is {bar_w} pixels wide')
    return top, bar_w // cols, ch, fg


def test_cells(s):
    s.send(ESC + b'[H' + ESC + b'[2J'
           + ESC + b'[7m' + b' ' * 80 + ESC + b'[24;1H' + b' ' * 80 + ESC + b'[m'
           + ESC + b'[3;1HN' + ESC + b'[7mN' + ESC + b'[m ' + ESC + b'[4m ' + ESC + b'[m H' + ESC + b'[1mH' + ESC + b'[m'
           + ESC + b'[5;11H' + ESC + b'(0lqqqk' + ESC + b'[6;11Hx   x' + ESC + b'[7;11Hmqqqj' + ESC + b'(B'
           + ESC + b'[9;1H' + ESC + b'#6H'
           + ESC + b'[11;1H' + ESC + b'#3H' + ESC + b'[12;1H' + ESC + b'#4H'
           + ESC + b'[20;1H')
    s.sync()
    image = s.settled_shot()
    s.save(image, 'cells')
    top, cw, ch, fg = measure_grid(image, 80)
    bg = image.px(cw * 40, top + ch * 10)

    # The client area is exactly 80 x 24 cells of the base size, between menu bar, scroll bar and frame.
    check((cw, ch) == (CELL_W, CELL_H), f'cell {cw}x{ch}, expected {CELL_W}x{CELL_H}')
    last_row = [y for y in range(top + ch, image.height) if image.px(40 * cw + 1, y) == fg]
    check(last_row == list(range(top + 23 * ch, top + 24 * ch)) and image.height == top + 24 * ch,
          f'the last row takes pixels {last_row[:1]}..{last_row[-1:]}, the window is {image.height} high')
    check(image.px(1, top - 1) not in (fg, bg), 'the first text row does not start right below the menu bar')
    scroll_bar = image.width - 80 * cw
    check(0 < scroll_bar < 40 and image.px(80 * cw, top + ch * 10) != bg,
          f'80 columns end at {80 * cw}, the window is {image.width} wide')
    g = Grid(image, top, cw, ch, fg, bg)

    # Reverse: the reverse N is the normal N with the colours swapped.
    n0, n1 = g.origin(2, 0), g.origin(2, 1)
    mismatched = sum(g.is_fg(n0[0] + x, n0[1] + y) == g.is_fg(n1[0] + x, n1[1] + y) for y in range(ch) for x in range(cw))
    check(mismatched == 0, f'{mismatched} pixels of the reverse cell are not the inverse of the normal one')

    # Underline: full-width foreground rows only at the bottom of the cell, nothing above.
    x0, y0 = g.origin(2, 3)
    lit = [y for y in range(ch) if any(g.is_fg(x0 + x, y0 + y) for x in range(cw))]
    full = [y for y in range(ch) if all(g.is_fg(x0 + x, y0 + y) for x in range(cw))]
    check(lit and lit == full and min(lit) >= ch - 3, f'underline rows {lit} (full {full}) in a cell of {ch}')

    # Bold: heavier than the normal H in the same cell grid.
    check(g.fg_count(2, 6) > g.fg_count(2, 5), 'the bold H is not heavier than the normal one')

    # The box: each side is one unbroken line from corner to corner, across the cell edges.
    bx, by = g.origin(4, 10)
    rows = [y for y in range(3 * ch) if all(g.is_fg(bx + cw + x, by + y) for x in range(3 * cw))]
    cols = [x for x in range(5 * cw) if all(g.is_fg(bx + x, by + ch + y) for y in range(ch))]
    check(len(rows) >= 2 and len(cols) >= 2, f'box lines not found: rows {rows}, columns {cols}')
    top_y, bottom_y, left_x, right_x = rows[0], rows[-1], cols[0], cols[-1]
    check(top_y < ch <= 2 * ch <= bottom_y and left_x < cw and right_x >= 4 * cw, 'box lines in the wrong cells')
    for name, points in (('top', [(x, top_y) for x in range(left_x, right_x + 1)]),
                         ('bottom', [(x, bottom_y) for x in range(left_x, right_x + 1)]),
                         ('left', [(left_x, y) for y in range(top_y, bottom_y + 1)]),
                         ('right', [(right_x, y) for y in range(top_y, bottom_y + 1)])):
        gaps = [p for p in points if not g.is_fg(bx + p[0], by + p[1])]
        check(not gaps, f'the {name} side of the box has gaps at {gaps[:5]}')
    corner_out = [(left_x - 1, top_y), (left_x, top_y - 1), (right_x + 1, bottom_y), (right_x, bottom_y + 1)]
    check(not any(g.is_fg(bx + x, by + y) for x, y in corner_out), 'box lines run past their corners')

    # Double width and double height: the normal H scaled, the two halves meeting stroke for stroke.
    nx0, ny0, nx1, ny1 = g.fg_box(2, 5)
    wx0, wy0, wx1, wy1 = g.fg_box(8, 0, cols=2)
    check(abs((wx1 - wx0 + 1) - 2 * (nx1 - nx0 + 1)) <= 2 and abs((wy1 - wy0) - (ny1 - ny0)) <= 1,
          f'double-width H {wx1 - wx0 + 1}x{wy1 - wy0 + 1}, normal {nx1 - nx0 + 1}x{ny1 - ny0 + 1}')
    hx0, hy0, hx1, hy1 = g.fg_box(10, 0, cols=2, rows=2)
    check(abs((hx1 - hx0 + 1) - 2 * (nx1 - nx0 + 1)) <= 2 and abs((hy1 - hy0 + 1) - 2 * (ny1 - ny0 + 1)) <= 2,
          f'double-height H {hx1 - hx0 + 1}x{hy1 - hy0 + 1}, normal {nx1 - nx0 + 1}x{ny1 - ny0 + 1}')
    ux, uy = g.origin(10, 0)
    upper_last = [x for x in range(2 * cw) if g.is_fg(ux + x, uy + ch - 1)]
    lower_first = [x for x in range(2 * cw) if g.is_fg(ux + x, uy + ch)]
    # The H's strokes (its bar may end just above the seam) run on from one half into the other.
    check(lower_first and set(lower_first) <= set(upper_last),
          f'double-height halves do not meet: {upper_last} above, {lower_first} below')
    return g, scroll_bar


def test_132_columns(s, g, scroll_bar):
    s.send(ESC + b'[?3h' + ESC + b'[7m' + b' ' * 132 + ESC + b'[m' + ESC + b'[2;1Hwide')
    s.sync()
    wait_until(lambda: s.geometry()[2] > 80 * g.cw + scroll_bar, 5, 'the window to widen for 132 columns')
    image = s.settled_shot()
    s.save(image, 'columns132')
    cw132 = (1280 - scroll_bar) // 132
    bar = next((x for x in range(image.width) if image.px(x, g.top) != g.fg), image.width)
    check(bar == 132 * cw132 and image.width == bar + scroll_bar and image.height == g.top + 24 * g.ch,
          f'132 columns: bar {bar} wide (cells of {cw132}), window {image.width}x{image.height}')
    s.send(ESC + b'[?3l')
    s.sync()
    wait_until(lambda: s.geometry()[2] == 80 * g.cw + scroll_bar, 5, 'the window to narrow again for 80 columns')


def test_scrolling(s, g, scroll_bar):
    lines = b''.join(b'line %02d of the full screen\r\n' % i for i in range(40))
    # Inside rows 5-15: a double-width line and one with attributes go up three rows, down two,
    # down two more by inserted lines and up three by deleted ones.
    region = (ESC + b'[5;15r' + ESC + b'[12;1H' + ESC + b'#6double wide in the region'
              + ESC + b'[13;1H' + ESC + b'[7mreverse' + ESC + b'[m and ' + ESC + b'[4munderlined' + ESC + b'[m'
              + ESC + b'[15;1H' + b''.join(b'\r\nregion line %02d' % i for i in range(3))
              + ESC + b'[5;1H' + ESC + b'M' + ESC + b'M' + b'after reverse index'
              + ESC + b'[8;1H' + ESC + b'[2L' + b'inserted' + ESC + b'[6;1H' + ESC + b'[3M'
              + ESC + b'[r' + ESC + b'[20;1H')
    # The caret is hidden: it blinks, and the comparison is of the text.
    s.send(ESC + b'[?25l' + ESC + b'[H' + ESC + b'[2J' + lines + region)
    s.sync()
    live = s.settled_shot()
    s.save(live, 'scrolled')
    check_like_a_repaint(s, g, scroll_bar, live, 'scrolled')


def test_streams(s, g, scroll_bar):
    """After each stream of the display benchmark, what the frames drew is a full repaint. A
    flood's frames mostly scroll the whole height and repaint it all; the few lines after it
    come in one frame of their own, which moves the pixels of what was there."""
    tail = b''.join(b'\r\n' + ESC + b'[7mtail %d' % i + ESC + b'[m of the stream' for i in range(3))
    for name, make in STREAMS.items():
        s.send(make(STREAM_SIZE))
        s.sync(timeout=30)
        s.send(ESC + b'[24;1H' + tail)
        s.sync()
        live = s.settled_shot()
        s.save(live, name.replace(' ', '_'))
        check_like_a_repaint(s, g, scroll_bar, live, name)


def test_smooth_scroll(s, g, scroll_bar):
    """Smooth scroll moves each line step by step, up and down, and draws as it goes: the end
    is a repaint too."""
    # The reverse cells move along from line to line, so that what a line leaves behind shows.
    lines = b''.join(b'\r\nsmooth ' + b' ' * (i % 4) + ESC + b'[7m%02d' % i + ESC + b'[m scrolled line by line'
                     for i in range(30))
    down = ESC + b'[5;1H' + (ESC + b'M' + ESC + b'[7mreverse index' + ESC + b'[m\r') * 3
    s.send(ESC + b'[?4h' + ESC + b'[5;20r' + ESC + b'[20;1H' + lines + down + ESC + b'[r' + ESC + b'[?4l')
    s.sync(timeout=30)
    live = s.settled_shot()
    s.save(live, 'smooth')
    check_like_a_repaint(s, g, scroll_bar, live, 'smooth scroll')


def check_like_a_repaint(s, g, scroll_bar, live, name):
    """Pages up into the scroll-back and back down: the second page-down repaints everything
    from the model, which must look exactly like the screen drawn before."""
    tag = name.replace(' ', '_')
    x = live.width - scroll_bar // 2
    gx, gy, _, _ = s.geometry()
    s.mouse('mousemove', str(gx + x), str(gy + g.top + 30), 'click', '1')
    history = s.settled_shot()
    check(history.rgb != live.rgb, 'a click above the scroll bar thumb did not show the scroll-back')
    s.save(history, tag + '_scrollback')
    for _ in range(3):
        s.mouse('mousemove', str(gx + x), str(gy + live.height - 30), 'click', '1')
        time.sleep(0.3)
    repainted = s.settled_shot()
    s.save(repainted, tag + '_repainted')
    client = (0, g.top, 80 * g.cw, 24 * g.ch)
    differ = live.crop(*client).rows_differing(repainted.crop(*client), g.ch)
    check(not differ, f'{name}: rows {differ} differ between the frames drawn and a full repaint')


def test(program):
    with Session('program_drawing') as s:
        s.start(program)
        g, scroll_bar = test_cells(s)
        test_132_columns(s, g, scroll_bar)
        test_scrolling(s, g, scroll_bar)
        test_streams(s, g, scroll_bar)
        test_smooth_scroll(s, g, scroll_bar)


if __name__ == '__main__':
    main(test, 'xwininfo')
