#!/usr/bin/env python3
"""Display benchmark: under one Xvfb, our window, xterm, urxvt and st (same font and size,
jump scroll) each take three streams written by a host on their pty: 10 MB of plain text,
10 MB with attribute changes and 5 MB of cursor motion. Every stream ends with a marker line
and a Device Attributes request; the time runs from the first byte to the answer. Median of
the runs for each stream and terminal, with the terminal's CPU seconds per MB and its resident
memory. Our final screen after the plain text is checked against the file's last lines, our log
against the bytes sent, and the idle CPU of our connected window is measured. Last line:
display_vs_best=R, the best peer's time over ours on our worst stream.

usage: display_bench.py WINORX [RUNS]
"""
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'tests', 'gui'))
from display_streams import ESC, RESET, attributes, cursor_motion, plain  # noqa: E402
from program_harness import Session, check, wait_until  # noqa: E402

WRITER = os.path.join(HERE, 'writer.py')
MB = 1024 * 1024
MARKER = 'END OF THE DISPLAY BENCHMARK'
FONT = 'DejaVu Sans Mono:pixelsize=12'      # the face and size our 9 x 14 cells use
STREAM_SIZES = {'plain': 10 * MB, 'attributes': 10 * MB, 'cursor motion': 5 * MB}
PEERS = ('xterm', 'urxvt', 'st')


def marker_line():
    """On the last row, below whatever the stream left there."""
    return ESC + b'[24;1H\r\n' + RESET + ESC + b'[7m' + MARKER.ljust(80).encode() + ESC + b'[0m'


def make_streams(work):
    """The stream files, each ending with the marker; and the text of the plain stream's lines."""
    text, visible = plain(STREAM_SIZES['plain'])
    data = {'plain': text, 'attributes': attributes(STREAM_SIZES['attributes']),
            'cursor motion': cursor_motion(STREAM_SIZES['cursor motion'])}
    files = {}
    for name, stream in data.items():
        files[name] = os.path.join(work, name.replace(' ', '_') + '.stream')
        with open(files[name], 'wb') as f:
            f.write(stream + marker_line())
    return files, visible + [b'', MARKER.encode()]   # the marker's line feed leaves a blank line


def cpu_seconds(pid):
    with open(f'/proc/{pid}/stat') as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def resident_mb(pid):
    with open(f'/proc/{pid}/status') as f:
        for line in f:
            if line.startswith('VmRSS:'):
                return int(line.split()[1]) / 1024
    return 0.0


def timed_run(s, start_program, title, stamp, before_go=None):
    """Starts a terminal, has the host begin (a typed G) and waits for the host's stamp.
    Returns the process, its window, the seconds to the answer, its CPU seconds and its RSS."""
    proc = start_program()
    window = wait_until(lambda: s.find_window(title), 20, f'the window {title}')
    time.sleep(0.5)                          # the host is up and waiting
    if before_go:
        before_go(window)
    s.focus(window)
    cpu0 = cpu_seconds(proc.pid)
    s.key('G')
    wait_until(lambda: os.path.exists(stamp), 300, f'{title} to take in the file', step=0.05)
    with open(stamp) as f:
        start, answered = map(float, f.read().split())
    os.remove(stamp)
    time.sleep(0.3)                          # the last frame is drawn and counted too
    return proc, window, answered - start, cpu_seconds(proc.pid) - cpu0, resident_mb(proc.pid)


def log_toggle(s, window, closing):
    s.window = window
    s.open_menu('f')
    s.key('l')
    if closing:
        s.answer_box('WinORX', 'Return')


def start_ours(s, program, stream, stamp, work, logged):
    def start():
        env = dict(s.env, ORX_COM1=f'pty:exec python3 {WRITER} {stream} {stamp}')
        log = open(os.path.join(work, 'winorx.log'), 'wb')
        return s.spawn([program], env=env, stdout=log, stderr=log)
    return timed_run(s, start, '^WinORX', stamp, (lambda w: log_toggle(s, w, False)) if logged else None)


def peer_command(peer, title, host):
    if peer == 'xterm':
        return ['xterm', '-T', title, '-fa', FONT, '-geometry', '80x24', '+sb', '-j', '-e', *host]
    if peer == 'urxvt':
        return ['urxvt', '-title', title, '-fn', 'xft:' + FONT, '-geometry', '80x24', '+sb', '-j', '-ss', '-e', *host]
    return ['stterm', '-t', title, '-f', FONT, '-g', '80x24', '-e', *host]


def start_peer(s, peer, stream, stamp):
    title = f'{peer}-bench'
    argv = peer_command(peer, title, ['python3', WRITER, stream, stamp])
    result = timed_run(s, lambda: s.spawn(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL),
                       f'^{title}$', stamp)
    return result, title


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
    os.remove(image)
    want = [v.ljust(80) for v in visible[-24:]]
    wrong = [i for i in range(24) if rows[i] != want[i]]
    check(not wrong, f'final screen rows {wrong} differ: {rows[wrong[0]]!r} for {want[wrong[0]]!r}' if wrong else '')


def check_log(work, stream):
    with open(os.path.join(work, 'WINORX.L00'), 'rb') as f:
        logged = f.read()
    with open(stream, 'rb') as f:
        sent = f.read() + b'\x1b[c'
    check(logged == sent, f'the log holds {len(logged)} bytes, the host sent {len(sent)}'
          + ('' if len(logged) != len(sent) else ' (contents differ)'))


def idle_cpu(pid, seconds=5):
    c0, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return 100 * (cpu_seconds(pid) - c0) / (time.monotonic() - t0)


def run_ours(s, program, name, stream, stamp, work, visible, checked):
    proc, window, seconds, cpu, rss = start_ours(s, program, stream, stamp, work, logged=checked)
    if checked:
        check_final_screen(s, window, work, visible)
        print(f'idle_cpu_percent={idle_cpu(proc.pid):.2f}')
        log_toggle(s, window, True)
        check_log(work, stream)
        print('final screen correct, every byte in the log', flush=True)
    end(proc)
    return seconds, cpu, rss


def run_peer(s, peer, stream, stamp):
    (proc, _, seconds, cpu, rss), title = start_peer(s, peer, stream, stamp)
    end(proc)
    wait_until(lambda: not s.find_window(f'^{title}$'), 10, f'{peer} to close')
    return seconds, cpu, rss


def report(results, terminals):
    """Medians per stream and terminal; returns the best peer's time over ours on the worst stream."""
    ratios = {}
    for name, size in STREAM_SIZES.items():
        mb = size / MB
        print(f'{name} ({mb:.0f} MB), median of {len(results[name]["ours"])}:')
        medians = {}
        for term in terminals:
            runs = results[name][term]
            medians[term] = statistics.median(r[0] for r in runs)
            cpu = statistics.median(r[1] for r in runs) / mb
            rss = statistics.median(r[2] for r in runs)
            print(f'  {term:6} {medians[term]:6.2f} s   cpu {cpu:6.3f} s/MB   rss {rss:6.1f} MB')
        ratios[name] = min(medians[p] for p in PEERS) / medians['ours']
        print(f'  best peer over ours: {ratios[name]:.2f}')
    return min(ratios.values())


def main():
    program = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    os.environ['ORX_TEST_SECONDS'] = str(300 + runs * 900)
    terminals = ('ours',) + PEERS
    results = {name: {term: [] for term in terminals} for name in STREAM_SIZES}
    with Session('display_bench') as s:       # one X server; its folder holds the files and ORX.GLB
        work = s.dir
        files, visible = make_streams(work)
        stamp = os.path.join(work, 'stamp')
        for run in range(runs):
            for name, stream in files.items():
                checked = run == runs - 1 and name == 'plain'   # logged and checked; the log costs little
                results[name]['ours'].append(run_ours(s, program, name, stream, stamp, work, visible, checked))
                for peer in PEERS:
                    results[name][peer].append(run_peer(s, peer, stream, stamp))
                line = ', '.join(f'{t} {results[name][t][-1][0]:.2f} s' for t in terminals)
                print(f'run {run + 1} {name}: {line}', flush=True)
    print(f'display_vs_best={report(results, terminals):.2f}')


if __name__ == '__main__':
    main()
