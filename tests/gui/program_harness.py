"""Runs the real program on a private X server for a test: the window, its host on a pty (a
recorder that also writes what the test gives it), real keys and mouse through xdotool,
screenshots as pixel arrays, and the X calls xdotool lacks (closing a window politely).

Every process a session starts is ended by its pid when the session ends; the whole test is
time-boxed by an alarm.
"""
import ctypes
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
HOST = os.path.join(HERE, 'program_host.py')
SKIP = 77


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def require_tools(*tools):
    missing = [t for t in ('Xvfb', 'xdotool', 'import') + tools if not shutil.which(t)]
    if missing:
        print('SKIP: not installed:', ' '.join(missing))
        sys.exit(SKIP)


def wait_until(condition, timeout, what, step=0.05):
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure('timed out waiting for ' + what)
        time.sleep(step)


class Image:
    """An RGB screenshot."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @staticmethod
    def from_ppm(data):
        m = re.match(rb'P6\s+(\d+)\s+(\d+)\s+(\d+)\s', data)
        w, h = int(m.group(1)), int(m.group(2))
        return Image(w, h, data[m.end():m.end() + w * h * 3])

    def px(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def crop(self, x, y, w, h):
        rows = [self.rgb[((y + r) * self.width + x) * 3:((y + r) * self.width + x + w) * 3] for r in range(h)]
        return Image(w, h, b''.join(rows))

    def rows_differing(self, other, cell_height, top=0):
        """Text rows (of cell_height pixels, the first at `top`) where two images of the same size differ."""
        line = self.width * 3
        return sorted({(y - top) // cell_height for y in range(top, self.height)
                       if self.rgb[y * line:(y + 1) * line] != other.rgb[y * line:(y + 1) * line]})

    def save_png(self, path):
        raw = b''.join(b'\0' + self.rgb[y * self.width * 3:(y + 1) * self.width * 3] for y in range(self.height))

        def chunk(kind, body):
            return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
        with open(path, 'wb') as f:
            f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', self.width, self.height, 8, 2, 0, 0, 0))
                    + chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b''))


class _ClientMessage(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('data', ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [('xclient', _ClientMessage), ('pad', ctypes.c_long * 24)]


def _send_client_message(display, window, message_type, data, to_root=False):
    """A ClientMessage about `window` with 32-bit `data` (atom names are looked up), sent to the
    window itself or, as window-manager requests go, to the root window."""
    x = ctypes.cdll.LoadLibrary('libX11.so.6')
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_XEvent)]
    x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x.XOpenDisplay(display.encode())
    check(d, 'cannot open display ' + display)
    ev = _XEvent()
    ev.xclient.type = 33                       # ClientMessage
    ev.xclient.window = window
    ev.xclient.message_type = x.XInternAtom(d, message_type, 0)
    ev.xclient.format = 32
    for i, value in enumerate(data):
        ev.xclient.data[i] = x.XInternAtom(d, value, 0) if isinstance(value, bytes) else value
    substructure = (1 << 19) | (1 << 20)       # SubstructureNotifyMask | SubstructureRedirectMask
    target = x.XDefaultRootWindow(d) if to_root else window
    x.XSendEvent(d, target, 0, substructure if to_root else 0, ctypes.byref(ev))
    x.XFlush(d)
    x.XCloseDisplay(d)


def send_wm_delete(display, window):
    """What a window manager sends when the user closes a window."""
    _send_client_message(display, window, b'WM_PROTOCOLS', [b'WM_DELETE_WINDOW'])


def send_wm_maximise(display, window, on):
    """What a window manager's maximise button asks for: both maximised states, added or removed
    (_NET_WM_STATE_ADD 1 / _REMOVE 0), by an application (source 1)."""
    _send_client_message(display, window, b'_NET_WM_STATE',
                         [1 if on else 0, b'_NET_WM_STATE_MAXIMIZED_VERT', b'_NET_WM_STATE_MAXIMIZED_HORZ', 1],
                         to_root=True)


DSR_REPLY = re.compile(rb'\x1b\[\d+;\d+R')
VT52_REPLY = re.compile(rb'\x1b/Z')


class Session:
    """One X server, one program and its host, in a directory of their own."""

    def __init__(self, name, glb='hello=off\n', com1=None, env=None, screen='1280x1024x24', window_manager=False):
        self.name = name
        self.out_dir = os.environ.get('ORX_SCREENSHOTS', os.getcwd())
        self.dir = tempfile.mkdtemp(prefix='orx-' + name + '-')
        self.record_path = os.path.join(self.dir, 'host.rec')
        self.fifo_path = os.path.join(self.dir, 'host.ctl')
        os.mkfifo(self.fifo_path)
        open(self.record_path, 'wb').close()
        if glb is not None:          # None: no ORX.GLB of the test's own
            with open(os.path.join(self.dir, 'ORX.GLB'), 'w') as f:
                f.write(glb)
        self.com1 = com1 or f'pty:exec python3 {HOST} {self.record_path} {self.fifo_path}'
        self.extra_env = env or {}
        self.screen = screen
        self.window_manager = window_manager
        self.procs = []
        self.fifo = None
        self.window = None

    # --- processes --------------------------------------------------------------------

    def __enter__(self):
        signal.signal(signal.SIGALRM, self._timeout)
        signal.alarm(int(os.environ.get('ORX_TEST_SECONDS', '55')))
        self._start_x()
        if self.window_manager:
            self._start_window_manager()
        return self

    def __exit__(self, *exc):
        signal.alarm(0)
        if self.fifo is not None:
            os.close(self.fifo)
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(3)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    @staticmethod
    def _timeout(*_):
        raise Failure('the test ran out of time')

    def _start_x(self):
        r, w = os.pipe()
        xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(w), '-screen', '0', self.screen, '-nolisten', 'tcp'],
                                pass_fds=[w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(xvfb)
        os.close(w)
        number = b''
        while not number.endswith(b'\n'):
            chunk = os.read(r, 16)
            check(chunk, 'Xvfb did not start')
            number += chunk
        os.close(r)
        self.display = ':' + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM='xcb')
        self.env.pop('XAUTHORITY', None)

    def _start_window_manager(self):
        """openbox, as a small window manager that decorates, focuses and maximises windows."""
        self.spawn(['openbox', '--sm-disable'],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: b'window id' in self.run('xprop', '-root', '_NET_SUPPORTING_WM_CHECK'), 10,
                   'the window manager')

    def start(self, program, args=()):
        env = dict(self.env, ORX_COM1=self.com1, **self.extra_env)
        log = open(os.path.join(self.dir, 'program.log'), 'wb')
        self.program = subprocess.Popen([program, *args], cwd=self.dir, env=env, stdout=log, stderr=log)
        self.procs.append(self.program)
        self.window = wait_until(lambda: self.find_window('^WinORX'), 15, 'the main window')
        if self.com1.startswith('pty:exec python3 ' + HOST):
            self.fifo = os.open(self.fifo_path, os.O_RDWR | os.O_NONBLOCK)
        return self

    def spawn(self, argv, **kw):
        p = subprocess.Popen(argv, env=dict(self.env, **kw.pop('env', {})), cwd=self.dir, **kw)
        self.procs.append(p)
        return p

    def run(self, *argv, input=None):
        return subprocess.run(argv, env=self.env, input=input, capture_output=True, timeout=10).stdout

    # --- windows, keys and mouse ---------------------------------------------------------

    def windows(self):
        """Visible top-level windows as (id, name)."""
        # A window manager puts each top-level window into a frame of its own, one level down.
        depth = '2' if self.window_manager else '1'
        ids = self.run('xdotool', 'search', '--onlyvisible', '--maxdepth', depth, '--name', '.*').split()
        found = []
        for i in ids:
            name = self.run('xdotool', 'getwindowname', i).decode(errors='replace').strip()
            found.append((int(i), name))
        return found

    def find_window(self, pattern, besides_main=False):
        for wid, name in self.windows():
            if re.search(pattern, name) and not (besides_main and wid == self.window):
                return wid
        return None

    def geometry(self, wid=None):
        out = self.run('xwininfo', '-id', str(wid or self.window)).decode()
        value = {k: int(re.search(k + r':\s+(-?\d+)', out).group(1))
                 for k in ('Absolute upper-left X', 'Absolute upper-left Y', 'Width', 'Height')}
        return (value['Absolute upper-left X'], value['Absolute upper-left Y'], value['Width'], value['Height'])

    def focus(self, wid=None):
        self.run('xdotool', 'windowfocus', '--sync', str(wid or self.window))

    def key(self, *keys):
        self.run('xdotool', 'key', '--delay', '20', *keys)

    def type(self, text, delay_ms=20):
        self.run('xdotool', 'type', '--delay', str(delay_ms), text)

    def mouse(self, *args):
        self.run('xdotool', *args)

    def close_window(self, wid=None):
        send_wm_delete(self.display, wid or self.window)

    def open_menu(self, letter):
        """Opens a menu of the menu bar by its mnemonic; returns the popup's id."""
        before = {w for w, _ in self.windows()}
        self.focus()
        self.key('alt+' + letter)
        return wait_until(lambda: next((w for w, name in self.windows() if w not in before), None), 5,
                          'the menu popup of alt+' + letter)

    def click_item(self, popup, index, count):
        """Clicks item `index` of a popup of `count` items of equal height without separators."""
        x, y, w, h = self.geometry(popup)
        self.mouse('mousemove', str(x + w // 2), str(y + (2 * index + 1) * h // (2 * count)), 'click', '1')

    def answer_box(self, title, key, timeout=5):
        """Focuses the message box with this title and presses a key in it."""
        pattern = '^' + re.escape(title) + '$'
        box = wait_until(lambda: self.find_window(pattern, besides_main=True), timeout, f'a box titled {title}')
        self.focus(box)
        self.key(key)
        wait_until(lambda: box not in {w for w, _ in self.windows()}, timeout, f'the box titled {title} to close')

    # --- the host --------------------------------------------------------------------

    def send(self, data):
        """Bytes for the host to write to the terminal."""
        view = memoryview(data)
        while view:
            try:
                view = view[os.write(self.fifo, view):]
            except BlockingIOError:
                time.sleep(0.01)

    def record(self):
        with open(self.record_path, 'rb') as f:
            return f.read()

    def host_size(self):
        """The pty's window size as the host sees it: (rows, columns)."""
        try:
            with open(self.record_path + '.size') as f:
                rows, cols = f.read().split()
            return int(rows), int(cols)
        except (OSError, ValueError):
            return None

    def host_alive(self):
        try:
            with open(self.record_path + '.pid') as f:
                os.kill(int(f.read()), 0)
            return True
        except (OSError, ValueError):
            return False

    def sync(self, timeout=10, vt52=False):
        """Returns once the terminal has taken in everything sent so far: it answers a cursor
        position request (in VT52 mode an identify request) only after the bytes before it."""
        request, reply = (b'\x1bZ', VT52_REPLY) if vt52 else (b'\x1b[6n', DSR_REPLY)
        before = len(reply.findall(self.record()))
        self.send(request)
        wait_until(lambda: len(reply.findall(self.record())) > before, timeout, 'the terminal to answer')

    # --- pixels ------------------------------------------------------------------------

    def shot(self, wid=None):
        """The window as it is on the screen."""
        x, y, w, h = self.geometry(wid)
        screen = Image.from_ppm(self.run('import', '-window', 'root', '-depth', '8', 'ppm:-'))
        return screen.crop(x, y, w, h)

    def settled_shot(self, wid=None, quiet=0.3, timeout=10):
        """A screenshot once the window has stopped changing for `quiet` seconds."""
        last, since = self.shot(wid), time.monotonic()
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            time.sleep(0.1)
            now = self.shot(wid)
            if now.rgb != last.rgb or now.width != last.width or now.height != last.height:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return now
        raise Failure('the window kept changing')

    def save(self, image, label):
        path = os.path.join(self.out_dir, f'{self.name}_{label}.png')
        image.save_png(path)
        return path

    def cpu_seconds(self):
        with open(f'/proc/{self.program.pid}/stat') as f:
            fields = f.read().rsplit(')', 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def main(run, *tools):
    """Runs one test function with a report of the failure; exit status 0, 1 or SKIP."""
    require_tools(*tools)
    program = sys.argv[1]
    try:
        run(program)
    except Failure as e:
        print('FAIL:', e)
        sys.exit(1)
    print('PASS')
