#!/usr/bin/env python3
"""The program as a new user gets it: `cmake --install` into a scratch prefix; the manual pages
installed and free of formatter warnings; --help and --version on a console without a display,
both from the build tree and installed; a first start with no ORX.GLB of the user's own reads
the shipped default (no warning, lines wrap), and the warning comes back once that is gone too.

usage: program_install.py WINORX BUILD_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from program_harness import Session, check, main, wait_until

PAGES = ('winorx', 'orx-transfer', 'orx-screen', 'kbtest')
SECTIONS = ('NAME', 'SYNOPSIS', 'DESCRIPTION', 'EXIT STATUS', 'EXAMPLES')
# Every line form, as the usage text and the pages spell it.
FORMS = ('pty:COMMAND', 'tcp:HOST:PORT', 'telnet:HOST[:PORT]', 'rfc2217:HOST:PORT', 'modem:BOOK')
LONG_LINE = b'x' * 100        # wraps to the second row at column 21 when autowrap is on


def install(build_dir, prefix):
    done = subprocess.run(['cmake', '--install', build_dir, '--prefix', prefix],
                          capture_output=True, text=True, timeout=60)
    check(done.returncode == 0, 'cmake --install failed: ' + done.stderr)


def check_pages(prefix):
    for name in PAGES:
        page = os.path.join(prefix, 'share', 'man', 'man1', name + '.1')
        check(os.path.isfile(page), 'not installed: ' + page)
        for argv in (['groff', '-z', '-wall', '-man', page], ['man', '--warnings', '-l', page]):
            done = subprocess.run(argv, capture_output=True, text=True, timeout=30,
                                  env=dict(os.environ, MANWIDTH='80'))
            check(done.returncode == 0 and not done.stderr.strip(),
                  f'{" ".join(argv[:2])} on {name}.1: {done.stderr.strip()}')
        text = subprocess.run(['man', '-l', page], capture_output=True, text=True, timeout=30,
                              env=dict(os.environ, MANWIDTH='200', MAN_KEEP_FORMATTING='0')).stdout
        text = re.sub('.\b', '', text)
        for section in SECTIONS:
            check(re.search('^' + section + '$', text, re.M), f'{name}.1 has no {section} section')
        if name in ('winorx', 'orx-transfer'):
            for form in FORMS[:4]:
                check(form.replace('[', '').replace(']', '') in text.replace('[', '').replace(']', ''),
                      f'{name}.1 does not name {form}')


def check_console_options(program):
    """No display, no window system: both options print and end with 0."""
    env = {k: v for k, v in os.environ.items() if k not in ('DISPLAY', 'WAYLAND_DISPLAY', 'QT_QPA_PLATFORM')}
    rows = (('--help', lambda out: all(f in out for f in FORMS) and out.startswith('usage: winorx')),
            ('--version', lambda out: out == 'WinORX 1.0.0\n'))
    for option, good in rows:
        done = subprocess.run([program, option], capture_output=True, text=True, timeout=10, env=env)
        check(done.returncode == 0, f'{program} {option} without a display: exit {done.returncode} {done.stderr}')
        check(good(done.stdout), f'{program} {option} printed {done.stdout!r}')


def first_start(program, home):
    """No ORX.GLB but the shipped one: the About box, no warning, and autowrap on."""
    with Session('program_install', glb=None, env={'HOME': home, 'XDG_CONFIG_HOME': '', 'VT_DIR': ''}) as s:
        s.start(program)
        check(not s.find_window('^winorx$', besides_main=True), 'a warning box at the first start')
        s.answer_box('About WinORX', 'Return')
        s.send(LONG_LINE + b'\x1b[6n')
        reply = wait_until(lambda: re.search(rb'\x1b\[(\d+);(\d+)R', s.record()), 10, 'the cursor report')
        check(reply.group(0) == b'\x1b[2;21R', f'a 100-character line left the cursor at {reply.group(0)!r}')


def start_without_any(program, home):
    """Nothing anywhere: the warning box comes before the main window."""
    with Session('program_install_none', glb=None, env={'HOME': home, 'XDG_CONFIG_HOME': '', 'VT_DIR': ''}) as s:
        env = dict(s.env, ORX_COM1='pty:cat', **s.extra_env)
        s.procs.append(subprocess.Popen([program], cwd=s.dir, env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_until(lambda: s.find_window('^winorx$'), 15, 'the ORX.GLB Not Found! box')
        check(not s.find_window('^WinORX'), 'the main window came before the warning')


def test(program):
    build_dir = sys.argv[2]
    prefix = tempfile.mkdtemp(prefix='orx-install-')
    try:
        install(build_dir, prefix)
        installed = os.path.join(prefix, 'bin', 'winorx')
        check(os.path.isfile(os.path.join(prefix, 'share', 'winorx', 'ORX.GLB')), 'no shipped ORX.GLB installed')
        check_pages(prefix)
        for p in (program, installed):
            check_console_options(p)
        home = os.path.join(prefix, 'home')
        os.makedirs(home)
        first_start(installed, home)
        os.remove(os.path.join(prefix, 'share', 'winorx', 'ORX.GLB'))
        start_without_any(installed, home)
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


if __name__ == '__main__':
    main(test, 'xwininfo', 'groff', 'man')
