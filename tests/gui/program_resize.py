#!/usr/bin/env python3
"""The host is told the screen size, and maximising grows the screen. Under a window manager
(openbox) on a 1024x600 display: the pty's window size follows 80/132 columns, the small
window, maximise and restore, and is always the size the emulator itself reports (a cursor
position request after moving to the far corner).

usage: program_resize.py WINORX
"""
import re

from program_harness import Failure, Session, check, main, send_wm_maximise, wait_until

CSI = b'\x1b['
CORNER = re.compile(rb'\x1b\[(\d+);(\d+)R')


def emulator_size(s):
    """Rows and columns of the emulator: where the cursor lands when sent beyond the corner."""
    start = len(s.record())
    s.send(CSI + b'999;999H' + CSI + b'6n')
    m = wait_until(lambda: CORNER.search(s.record()[start:]), 10, 'the cursor report')
    return int(m.group(1)), int(m.group(2))


def settled_size(s, what, pred=lambda size: True):
    """Waits until the host's size and the emulator's agree (and satisfy `pred`)."""
    def agreed():
        host, emulator = s.host_size(), emulator_size(s)
        return host if host == emulator and pred(host) else None
    try:
        return wait_until(agreed, 10, what, step=0.3)
    except Failure:
        raise Failure(f'{what}: host {s.host_size()}, emulator {emulator_size(s)}') from None


def test(program):
    with Session('program_resize', screen='1024x600x24', window_manager=True) as s:
        s.start(program)
        check(settled_size(s, 'the size at open') == (24, 80), 'not 24x80 at open')
        s.send(CSI + b'?3h')
        check(settled_size(s, '132 columns', lambda z: z[1] == 132) == (24, 132), '132 columns')
        s.send(CSI + b'?3l')
        check(settled_size(s, '80 columns', lambda z: z[1] == 80) == (24, 80), '80 columns')

        send_wm_maximise(s.display, s.window, True)
        rows, cols = settled_size(s, 'maximised', lambda z: z != (24, 80))
        s.save(s.settled_shot(), 'maximised')
        x, y, w, h = s.geometry()
        # What fits the maximised client area at the 9x14 cell of this display, at most 48x132.
        check(24 < rows <= 48 and 80 < cols <= 132, f'maximised to {rows}x{cols}')
        check(abs(rows - min(48, h // 14)) <= 3, f'{rows} rows in a window {h} pixels high')
        check(abs(cols - min(132, w // 9)) <= 2, f'{cols} columns in a window {w} pixels wide')

        send_wm_maximise(s.display, s.window, False)
        check(settled_size(s, 'restored', lambda z: z == (24, 80)) == (24, 80), 'restored')


if __name__ == '__main__':
    main(test, 'xwininfo', 'openbox', 'xprop')
