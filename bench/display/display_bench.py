#!/usr/bin/env python3
"""Display benchmark: under one Xvfb, our window and xterm (same font size, jump scroll) each
show a 20 MB text file written by a host on their pty; the time runs from the first byte to
the moment the end marker (a reverse-video last line) is on the screen. Several runs each,
alternating; the final screen of ours is checked against the file's last lines; the idle CPU
of our connected window is measured. Last line: display_vs_xterm=R (xterm's time over ours).

usage: display_bench.py WINORX [RUNS]
"""
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'tests', 'gui'))
from program_harness import Session, check, wait_until  # noqa: E402

WRITER = os.path.join(HERE, 'writer.py')
SIZE = 20 * 1024 * 1024
MARKER = 'END OF THE DISPLAY BENCHMARK'
FONT = 'DejaVu Sans Mono:pixelsize=12'      # the face and size our 9 x 14 cells use
COLOURS = [b'\x1b[31m', b'\x1b[32m', b'\x1b[1;34m', b'\x1b[33;44m']


def make_text(path):
    """Short lines, full 80-column lines and coloured lines, CR LF ended (the ptys are raw).
    Returns the visible text of each line, for checking the final screen."""
    lines, visible, size, n = [], [], 0, 0
    words = b'the quick brown fox jumps over the lazy dog 0123456789 '
    while size < SIZE:
        kind = n % 7
        if kind in (0, 3):
            text = b'line %d' % n
            raw = text
        elif kind == 5:
            text = (b'%08d ' % n + words * 2)[:70]
            raw = COLOURS[n % len(COLOURS)] + text[:30] + b'\x1b[0m' + text[30:]
        else:
            text = (b'%08d ' % n + words * 2)[:80]
            raw = text
        lines.append(raw + b'\r\n')
        visible.append(text)
        size += len(raw) + 2
        n += 1
    tail = b'\x1b[7m' + MARKER.ljust(80).encode() + b'\x1b[0m'
    with open(path, 'wb') as f:
        f.write(b''.join(lines) + tail)
    return visible + [MARKER.encode()]


def marker_shown(image):
    """The reverse-video bar of the last line: a pixel row near the bottom that is mostly dark."""
    for y in range(image.height - 1, max(0, image.height - 40), -1):
        row = image.rgb[y * image.width * 3:(y + 1) * image.width * 3]
        dark = sum(1 for i in range(0, len(row), 3) if row[i] + row[i + 1] + row[i + 2] < 150)
        if dark > image.width * 0.6:
            return True
    return False


def timed_run(s, start_program, title, stamp, before_go=None):
    """Starts a terminal, has the host begin (a typed G), waits for the host's stamp and for the
    marker on the screen."""
    proc = start_program()
    window = wait_until(lambda: s.find_window(title), 20, f'the window {title}')
    time.sleep(0.5)                          # the host is up and waiting
    if before_go:
        before_go(window)
    s.focus(window)
    s.key('G')
    wait_until(lambda: os.path.exists(stamp), 300, f'{title} to take in the file', step=0.1)
    with open(stamp) as f:
        start, taken_in = map(float, f.read().split())
    wait_until(lambda: marker_shown(s.shot(window)), 30, f'{title} to show the end marker', step=0.02)
    shown = time.monotonic()
    os.remove(stamp)
    return proc, window, taken_in - start, shown - start


def log_toggle(s, window, closing):
    s.window = window
    s.open_menu('f')
    s.key('l')
    if closing:
        s.answer_box('WinORX', 'Return')


def ours(s, program, text, stamp, work, logged):
    def start():
        env = dict(s.env, ORX_COM1=f'pty:exec python3 {WRITER} {text} {stamp}')
        log = open(os.path.join(work, 'winorx.log'), 'wb')
        return s.spawn([program], env=env, stdout=log, stderr=log)
    return timed_run(s, start, '^WinORX', stamp, (lambda w: log_toggle(s, w, False)) if logged else None)


def xterm(s, text, stamp):
    def start():
        return s.spawn(['xterm', '-T', 'xterm-bench', '-fa', FONT, '-geometry', '80x24', '+sb', '-j',
                        '-e', 'python3', WRITER, text, stamp], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return timed_run(s, start, '^xterm-bench$', stamp)


def end(proc):
    proc.terminate()
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def check_final_screen(s, window, work, visible):
    """Screen Image (File menu) of our window: the last 24 lines of the file, padded to 80."""
    s.window = window
    s.open_menu('f')
    s.key('i')
    dialog = wait_until(lambda: s.find_window('^Screen Image$'), 5, 'the screen image dialog')
    s.focus(dialog)
    s.key('Return')
    image = os.path.join(work, 'WINORX.S00')
    wait_until(lambda: os.path.exists(image) and os.path.getsize(image) >= 24 * 82, 5, 'the screen image file')
    with open(image, 'rb') as f:
        rows = f.read().split(b'\r\n')[:24]
    want = [v.ljust(80) for v in visible[-24:]]
    wrong = [i for i in range(24) if rows[i] != want[i]]
    check(not wrong, f'final screen rows {wrong} differ: {rows[wrong[0]]!r} for {want[wrong[0]]!r}' if wrong else '')


def check_log(work, text):
    with open(os.path.join(work, 'WINORX.L00'), 'rb') as f:
        logged = f.read()
    with open(text, 'rb') as f:
        sent = f.read() + b'\x1b[6n'
    check(logged == sent, f'the log holds {len(logged)} bytes, the host sent {len(sent)}'
          + ('' if len(logged) != len(sent) else ' (contents differ)'))


def idle_cpu(pid, seconds=5):
    def cpu():
        with open(f'/proc/{pid}/stat') as f:
            fields = f.read().rsplit(')', 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')
    c0, t0 = cpu(), time.monotonic()
    time.sleep(seconds)
    return 100 * (cpu() - c0) / (time.monotonic() - t0)


def main():
    program = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    os.environ['ORX_TEST_SECONDS'] = str(120 + runs * 240)
    times = {'ours': [], 'xterm': []}
    with Session('display_bench') as s:       # one X server; its folder holds the file and ORX.GLB
        work = s.dir
        text = os.path.join(work, 'bench.txt')
        visible = make_text(text)
        stamp = os.path.join(work, 'stamp')
        for run in range(runs):
            last = run == runs - 1                # logged and checked; the log costs little
            proc, window, taken, shown = ours(s, program, text, stamp, work, logged=last)
            times['ours'].append(shown)
            print(f'run {run + 1} ours:  all bytes taken in {taken:6.2f} s, shown {shown:6.2f} s', flush=True)
            if last:
                check_final_screen(s, window, work, visible)
                print(f'idle_cpu_percent={idle_cpu(proc.pid):.2f}')
                log_toggle(s, window, True)
                check_log(work, text)
                print('final screen correct, every byte in the log')
            end(proc)
            proc, window, taken, shown = xterm(s, text, stamp)
            times['xterm'].append(shown)
            print(f'run {run + 1} xterm: all bytes taken in {taken:6.2f} s, shown {shown:6.2f} s', flush=True)
            end(proc)
            wait_until(lambda: not s.find_window('^xterm-bench$'), 10, 'xterm to close')
    ours_t, xterm_t = statistics.median(times['ours']), statistics.median(times['xterm'])
    print(f'{SIZE >> 20} MB, median of {runs}: ours {ours_t:.2f} s, xterm {xterm_t:.2f} s')
    print(f'display_vs_xterm={xterm_t / ours_t:.2f}')


if __name__ == '__main__':
    main()
