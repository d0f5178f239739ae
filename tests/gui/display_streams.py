"""The three display streams: plain text, text with attribute changes, and cursor motion. Each
is deterministic for its size, CR LF ended where it has lines (the ptys are raw), and leaves the
attributes and the window colours at their defaults."""
import random

ESC = b'\x1b'
WORDS = b'the quick brown fox jumps over the lazy dog 0123456789 '
RESET = ESC + b'[0;30;47m'       # black on white: the default colours of the window


def plain(size):
    """Short lines and full 80-column lines. Returns the bytes and the text of every line."""
    lines, visible, total, n = [], [], 0, 0
    while total < size:
        text = b'line %d' % n if n % 7 in (0, 3) else (b'%08d ' % n + WORDS * 2)[:80]
        lines.append(text + b'\r\n')
        visible.append(text)
        total += len(text) + 2
        n += 1
    return b''.join(lines), visible


def attributes(size):
    """Lines whose words change renditions (bold, underline, blink, reverse) and colours."""
    renditions = [b'1', b'4', b'5', b'7', b'1;4', b'0', b'31', b'32;40', b'1;34', b'33;44', b'7;35']
    rng = random.Random(2)
    lines, total = [], 0
    while total < size:
        line = b''
        for word in (b'%08d' % len(lines) + b' ' + WORDS).split(b' ')[:9]:
            line += ESC + b'[' + rng.choice(renditions) + b'm' + word + b' '
        line += RESET + b'\r\n'
        lines.append(line)
        total += len(line)
    return b''.join(lines)


def cursor_motion(size):
    """Single characters at random cells, some lines erased to their end, inside 80 x 24."""
    rng = random.Random(3)
    parts, total = [], 0
    while total < size:
        row, col = rng.randint(1, 24), rng.randint(1, 80)
        part = ESC + b'[%d;%dH' % (row, col) + bytes([rng.randint(0x21, 0x7E)])
        if rng.random() < 0.05:
            part += ESC + b'[K'
        parts.append(part)
        total += len(part)
    return b''.join(parts)


STREAMS = {'plain': lambda size: plain(size)[0], 'attributes': attributes, 'cursor motion': cursor_motion}
