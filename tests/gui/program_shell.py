#!/usr/bin/env python3
"""Typing into a real shell through the real program, as a user would: a command, line editing
with the arrow keys and Backspace, history with Up, Ctrl-C ending a command, and (when vi is
installed) the arrow keys moving the cursor in vi. What the screen shows is read back with the
program's own screen image.

usage: program_shell.py WINORX
"""
import os
import shutil
import time

from program_harness import Session, check, main, wait_until

SHELL = 'pty:stty sane ixon; exec bash --norc --noprofile -i'


def screen_text(s, number, encoding='latin-1'):
    """File > Screen Image into the proposed WINORX.Snn: the rows of the screen, trailing blanks cut."""
    s.open_menu('f')
    s.key('i')
    dialog = wait_until(lambda: s.find_window('^Screen Image$'), 5, 'the screen image dialog')
    s.focus(dialog)
    s.key('Return')
    path = os.path.join(s.dir, 'WINORX.S%02d' % number)
    wait_until(lambda: os.path.exists(path) and os.path.getsize(path) >= 24 * 82, 5, path)
    s.focus()
    with open(path, 'rb') as f:
        return [row.rstrip().decode(encoding) for row in f.read().split(b'\r\n')[:24]]


def typed(s, *steps):
    """Text (typed) and key names (in brackets, e.g. '[Left]') with a pause for the shell."""
    for step in steps:
        if step.startswith('[') and step.endswith(']'):
            s.key(*step[1:-1].split())
        else:
            s.type(step)
        time.sleep(0.05)


def test(program):
    with Session('program_shell', com1=SHELL, env={'PS1': '$ ', 'HISTFILE': '/dev/null'}) as s:
        s.start(program)
        s.focus()
        time.sleep(1.0)
        typed(s, 'echo alpha', '[Return]')
        typed(s, 'echo abc', '[Left]', '[Left]', '[BackSpace]', '[Return]')          # echo bc
        typed(s, '[Up]', '[Up]', '[Return]')                                          # echo alpha again
        typed(s, 'sleep 30', '[Return]')
        time.sleep(0.5)
        typed(s, '[ctrl+c]', 'echo after', '[Return]')
        time.sleep(1.0)
        rows = screen_text(s, 0)
        s.save(s.settled_shot(), 'typed')
        lines = [r for r in rows if r]
        want = ['$ echo alpha', 'alpha', '$ echo bc', 'bc', '$ echo alpha', 'alpha', '$ sleep 30', '^C',
                '$ echo after', 'after', '$']
        check(lines[:len(want)] == want, f'the screen shows {lines}, expected {want}')

        if not shutil.which('vi'):
            print('vi not installed: its part is left out')
            return
        typed(s, 'vi -u NONE -N -i NONE t.txt', '[Return]')
        time.sleep(1.0)
        typed(s, 'iline one', '[Return]', 'line two', '[Escape]', '[Up]', '0', '[Right]', '[Right]', '[Right]',
              '[Left]', 'iX', '[Escape]', '[Down]', '0', 'iY', '[Escape]', ':wq', '[Return]')
        path = os.path.join(s.dir, 't.txt')
        wait_until(lambda: os.path.exists(path), 5, 'vi to write its file')
        with open(path) as f:
            content = f.read()
        check(content == 'liXne one\nYline two\n', f'vi wrote {content!r}')


if __name__ == '__main__':
    main(test, 'xwininfo', 'bash')
