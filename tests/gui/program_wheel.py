#!/usr/bin/env python3
"""The mouse wheel scrolls the scroll-back, over the text and over the scroll bar alike: a turn
up shows older lines, the same turn down brings the live screen back exactly.

usage: program_wheel.py WINORX
"""
from program_harness import Session, check, main

WHEEL_UP, WHEEL_DOWN = '4', '5'          # X buttons of the wheel
SCROLL_BAR = 8                           # pixels in from the window's right edge


def text_area(s):
    """The window without the scroll bar and the bottom rows, where the caret blinks."""
    shot = s.settled_shot()
    return shot.crop(0, 0, shot.width - 3 * SCROLL_BAR, shot.height - 40)


def test(program):
    with Session('program_wheel') as s:
        s.start(program)
        s.send(b''.join(b'older line %02d\r\n' % i for i in range(1, 41)))
        s.sync()
        live = text_area(s)
        x, y, w, h = s.geometry()
        for place, px in (('the text', x + w // 3), ('the scroll bar', x + w - SCROLL_BAR)):
            s.mouse('mousemove', str(px), str(y + h // 2))
            s.mouse('click', '--repeat', '2', WHEEL_UP)
            older = text_area(s)
            s.save(older, 'older_' + place.split()[-1].replace(' ', '_'))
            check(older.rgb != live.rgb, f'the wheel over {place} did not scroll the text')
            s.mouse('click', '--repeat', '2', WHEEL_DOWN)
            check(text_area(s).rgb == live.rgb, f'the wheel down over {place} did not bring the live screen back')


if __name__ == '__main__':
    main(test, 'xwininfo')
