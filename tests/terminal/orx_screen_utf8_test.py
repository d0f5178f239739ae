#!/usr/bin/env python3
"""orx-screen --utf8: decoding, widths, wrapping, halves of wide characters, combining marks and
DEC graphics; every case also fed one, two and three bytes at a time, which must change nothing.
And colours per cell: the SGR colours, erasing with the background, and what moves cells."""
import subprocess
import sys

FFFD = "\ufffd"
WRAP_ON = b"\x1b[?7h"

# name, input, lines expected somewhere in the output (in order); the output has the screen rows,
# then "~ ..." attribute rows and the cursor line.
CASES = [
    # Well-formed sequences of every length, and the last code point.
    ("two, three and four bytes", b"\xc3\xa9\xce\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf|",
     ["\u00e9\u03a9\u20ac\U0001F600\U0010FFFF|"]),
    # Ill-formed input: one U+FFFD per maximal subpart.
    ("a lone continuation byte", b"a\x80b", ["a" + FFFD + "b"]),
    ("C0 and C1 lead bytes (overlong two-byte forms)", b"\xc0\xaf|\xc1\xbf", [FFFD * 2 + "|" + FFFD * 2]),
    ("F5-FF are never lead bytes", b"\xf5\x80|\xff|\xfe", [FFFD * 2 + "|" + FFFD + "|" + FFFD]),
    ("overlong three-byte form", b"\xe0\x80\x80|", [FFFD * 3 + "|"]),
    ("surrogate", b"\xed\xa0\x80|", [FFFD * 3 + "|"]),
    ("overlong four-byte form", b"\xf0\x8f\xbf\xbf|", [FFFD * 4 + "|"]),
    ("past U+10FFFF", b"\xf4\x90\x80\x80|", [FFFD * 4 + "|"]),
    ("a truncated sequence is one U+FFFD", b"\xe2\x82|\xf0\x9f\x98|", [FFFD + "|" + FFFD + "|"]),
    ("a control ends a truncated sequence and still acts", b"x\xe2\x82\r\xf0\x9fy",
     [FFFD + "y", "cursor 1 3"]),
    ("an escape sequence after a truncated one", b"\xc3\x1b[1mB", [FFFD + "B", "~ sw 2-2:B"]),
    # 0x80-0x9F are no C1 controls: CSI as 0x9B is a character's continuation or U+FFFD.
    ("8-bit CSI is not a control", b"\x9b1mA", [FFFD + "1mA", "~ sw"]),
    ("a C1 code point as UTF-8 is passed over", b"\xc2\x9b1mZ", ["1mZ", "~ sw", "cursor 1 4"]),
    # Widths.
    ("wide characters take two cells", b"\xe6\x97\xa5\xe6\x9c\xac|", ["\u65e5\u672c|", "~ sw 1-4:W", "cursor 1 6"]),
    ("fullwidth forms are wide", b"\xef\xbc\xa1|", ["\uff21|", "cursor 1 4"]),
    ("Hangul syllables and emoji are wide", b"\xea\xb0\x80\xf0\x9f\x98\x80|", ["\uac00\U0001F600|", "cursor 1 6"]),
    ("Latin, Greek, Cyrillic and box drawing are narrow", b"\xc3\xa9\xce\xb1\xd0\x96\xe2\x94\x80|",
     ["\u00e9\u03b1\u0416\u2500|", "cursor 1 6"]),
    # The last column.
    ("a wide character at the last column wraps, the column stays blank",
     WRAP_ON + b"\x1b[1;79Hab\x1b[1;80H\xe6\x97\xa5x", [" " * 78 + "a", "\u65e5x", "cursor 2 4"]),
    ("without autowrap it is not written", b"\x1b[1;80Hz\x1b[1;80H\xe6\x97\xa5", [" " * 79 + "z", "cursor 1 80"]),
    ("a wide character filling the last two columns waits to wrap",
     WRAP_ON + b"\x1b[1;79H\xe6\x97\xa5x", [" " * 78 + "\u65e5", "x", "cursor 2 2"]),
    ("132 columns", b"\x1b[?3h" + WRAP_ON + b"\x1b[1;132H\xe6\x97\xa5", ["", "\u65e5"]),
    # Halves of wide characters.
    ("writing over the right half blanks the left", b"\xe6\x97\xa5\xe6\x9c\xac\x1b[1;2Hx", [" x\u672c", "~ sw 3-4:W"]),
    ("writing over the left half blanks the right", b"\xe6\x97\xa5\xe6\x9c\xac\x1b[1;3Hx", ["\u65e5x", "~ sw 1-2:W"]),
    ("a wide character over two halves", b"\xe6\x97\xa5\xe6\x9c\xac\x1b[1;2H\xe4\xb8\xad", [" \u4e2d", "~ sw 2-3:W"]),
    ("erasing from the right half", b"\xe6\x97\xa5\xe6\x9c\xac\x1b[1;4H\x1b[K", ["\u65e5"]),
    ("erasing to the left half", b"\xe6\x97\xa5\xe6\x9c\xac\x1b[1;3H\x1b[1K", ["", "~ sw"]),
    ("ECH of the right half", b"ab\xe6\x97\xa5cd\x1b[1;4H\x1b[X", ["ab  cd"]),
    ("insert at a right half", b"\xe6\x97\xa5cd\x1b[1;2H\x1b[@", ["   cd"]),
    ("delete at a left half", b"a\xe6\x97\xa5cd\x1b[1;2H\x1b[P", ["a cd"]),
    ("insert pushes a wide character off the line", b"\x1b[1;79H\xe6\x97\xa5\x1b[1;1H\x1b[@", ["", "~ sw", "cursor 1 1"]),
    ("insert mode shifts by the width", b"ab\x1b[1;2H\x1b[4h\xe6\x97\xa5", ["a\u65e5b"]),
    ("lines with wide characters scroll", b"\n\xe6\x97\xa5\x1b[24;1H\n\x1b[1;1H\x1b[2L\x1b[M",
     ["", "\u65e5", "~ sw 1-2:W"]),
    # Combining marks and the joiner.
    ("a combining mark joins the character before it", b"e\xcc\x81x", ["e\u0301x", "cursor 1 3"]),
    ("two marks on one base", b"a\xcc\x88\xcc\x81|", ["a\u0308\u0301|", "cursor 1 3"]),
    ("a mark on a wide character", b"\xe6\x97\xa5\xe3\x82\x99|", ["\u65e5\u3099|", "cursor 1 4"]),
    ("a mark at the last column with a wrap pending", WRAP_ON + b"\x1b[1;80He\xcc\x81",
     [" " * 79 + "e\u0301", "cursor 1 80"]),
    ("a mark at the start of a line is dropped", b"\xcc\x81x", ["x", "cursor 1 2"]),
    ("the joiner is zero width", b"\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb|",
     ["\U0001F469\u200d\U0001F4BB|", "cursor 1 6"]),
    ("overwriting a cluster leaves no mark", b"e\xcc\x81\x1b[1;1Hz", ["z"]),
    ("a cell keeps five marks, more are dropped", b"a" + b"\xcc\x81" * 9 + b"|", ["a" + "\u0301" * 5 + "|", "cursor 1 3"]),
    # Character sets.
    ("DEC graphics for the ASCII range", b"\x1b(0lqk\x1b(B\xc3\xa9", ["\u250c\u2500\u2510\u00e9", "~ sw 1-3:G"]),
    ("G1 through SO", b"\x1b)0\x0eq\x0fq", ["\u2500q"]),
    ("no GR sets: Latin-1 letters stay themselves", b"\x1b*0\x1b}\xc3\xb1", ["\u00f1"]),
    ("a single shift does not change the next character", b"\x1b*0\x1bNq", ["q"]),
    ("a character ends a sequence it interrupts", b"\x1b[\xc3\xa91m", ["\u00e91m"]),
    ("DCS data passes over characters", b"\x1bP1$q\xc3\xa9m\x1b\\z", ["z"]),
]

# With --cell-colours: rows, then "~" attributes and "=" colour runs (fg/bg, "-" the window's).
RED, BLUE_BG = "cd0000", "0000ee"
COLOUR_CASES = [
    ("a coloured word, then SGR 0", b"a \x1b[31mword\x1b[0m b", ["a word b", "= 3-6:%s/-" % RED]),
    ("39 and 49 each give back one colour", b"\x1b[31;44mx\x1b[39my\x1b[49mz",
     ["= 1-1:%s/%s 2-2:-/%s" % (RED, BLUE_BG, BLUE_BG)]),
    ("bright colours", b"\x1b[91;102mx", ["= 1-1:ff0000/00ff00"]),
    ("256 colours: cube and grey", b"\x1b[38;5;21;48;5;244mx", ["= 1-1:0000ff/808080"]),
    ("direct colour, levels past 255 clamped", b"\x1b[38;2;1;2;3;48;2;300;0;16mx", ["= 1-1:010203/ff0010"]),
    ("a colour index past 255 is passed over", b"\x1b[38;5;300;4mx", ["~ sw 1-1:U", "="]),
    ("erasing takes the current background", b"\x1b[44m\x1b[2;3H\x1b[K", ["= 3-80:-/%s" % BLUE_BG]),
    ("erasing the display too", b"\x1b[44m\x1b[2J\x1b[0m", ["= 1-80:-/%s" % BLUE_BG]),
    ("insert and delete move the colours", b"a\x1b[31mb\x1b[0mc\x1b[1;1H\x1b[2@\x1b[1;1H\x1b[P",
     [" abc", "= 3-3:%s/-" % RED]),
    ("inserted lines move the colours down", b"\n\x1b[31mx\x1b[0m\x1b[1;1H\x1b[L",
     ["", "=", "", "=", "x", "= 1-1:%s/-" % RED]),
    ("scrolled lines keep them", b"\n\x1b[31mx\x1b[0m\x1b[24;1H\n", ["x", "= 1-1:%s/-" % RED]),
    ("DECSC and DECRC keep the pen", b"\x1b[31m\x1b7\x1b[0m\x1b8x", ["= 1-1:%s/-" % RED]),
    ("reverse keeps the pair: the attribute swaps it when drawn", b"\x1b[31;7mx", ["~ sw 1-1:R", "= 1-1:%s/-" % RED]),
    ("a wide character takes the colours in both halves", b"\x1b[31m\xe6\x97\xa5", ["= 1-2:%s/-" % RED]),
]

# Replies stay 7-bit: S8C1T is not taken in UTF-8 mode.
REPLIES = [
    ("S8C1T is refused", b"\x1b G\x1b[c", "replies \\x1b[?62;1;2;6;8;9c"),
]


def run(orx_screen, data, *options):
    return subprocess.run([orx_screen, "--utf8", *options], input=data, capture_output=True, check=True).stdout


def missing(lines, expected):
    at = 0
    for want in expected:
        while at < len(lines) and lines[at] != want:
            at += 1
        if at == len(lines):
            return want
        at += 1
    return None


def main():
    orx_screen = sys.argv[1]
    failures = 0
    for name, data, expected in CASES:
        whole = run(orx_screen, data, "--attrs", "--cursor")
        lost = missing(whole.decode("utf-8").split("\n"), expected)
        if lost is not None:
            print("%s: missing %r in\n%s" % (name, lost, whole.decode("utf-8")))
            failures += 1
        for chunk in ("1", "2", "3"):
            split = run(orx_screen, data, "--attrs", "--cursor", "--chunk", chunk)
            if split != whole:
                print("%s: fed %s bytes at a time gives\n%s" % (name, chunk, split.decode("utf-8")))
                failures += 1
    for name, data, expected in COLOUR_CASES:
        out = run(orx_screen, data, "--cell-colours", "--attrs").decode("utf-8")
        lost = missing(out.split("\n"), expected)
        if lost is not None:
            print("%s: missing %r in\n%s" % (name, lost, out))
            failures += 1
    for name, data, want in REPLIES:
        out = run(orx_screen, data, "--replies").decode("utf-8")
        if want not in out.split("\n"):
            print("%s: %r not in\n%s" % (name, want, out))
            failures += 1
    print("%d cases, %d failures" % (len(CASES) + len(COLOUR_CASES) + len(REPLIES), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
