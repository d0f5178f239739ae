#!/usr/bin/env python3
"""Feeds the same byte streams to our emulator (orx-screen), to pyte and to libvterm and compares
the screens and cursors. Where a peer differs from a VT220, the case names the peer and why;
the harness fails when a peer agrees or differs other than the table says."""
import subprocess
import sys

import pyte

AWM = b"\x1b[?7h"   # our settings start with autowrap off; the peers start with it on

# name, bytes, {peer: why it differs from a VT220}
CASES = [
    ("text wraps at the margin", b"x" * 100 + b"\r\nnext", {}),
    ("pending wrap survives CUF", b"a" * 80 + b"\x1b[Cb", {
        "pyte": "a VT220 clears a pending wrap on CUF, as pyte does; this emulator keeps it, so the "
                "next character still wraps (a deliberate choice of this emulator)",
        "libvterm": "as for pyte: libvterm clears the pending wrap like a VT220",
    }),
    ("cursor addressing", b"\x1b[5;10Hhere\x1b[1;1Htop\x1b[24;80Hz", {
        "pyte": "pyte moves its cursor past the last column; a VT220 cursor stays on column 80",
    }),
    ("out-of-range CUP is limited", b"\x1b[99;99Hx\x1b[0;0Hy", {}),
    ("erase in line and display", b"line1\r\nline2\r\nline3\x1b[2;3H\x1b[K\x1b[1J", {}),
    ("insert and delete characters", b"abcdefgh\x1b[1;3H\x1b[2@XY\x1b[1;7H\x1b[3P", {}),
    ("insert and delete lines in a region",
     b"r1\r\nr2\r\nr3\r\nr4\r\nr5\x1b[2;4r\x1b[2;1H\x1b[L\x1b[4;1H\x1b[2M", {}),
    ("scrolling region and LF", b"top\x1b[3;5r\x1b[5;1Ha\nb\nc\x1b[r", {}),
    ("reverse index at the top margin", b"one\r\ntwo\x1b[1;1H\x1bMnew", {}),
    ("tab stops set and cleared", b"\x1b[3g\x1b[1;11H\x1bH\r\tA\x1b[0g\r\tB", {}),
    ("save and restore cursor", b"\x1b[3;3H\x1b7\x1b[10;10Hx\x1b8y", {}),
    ("origin mode", b"\x1b[5;10r\x1b[?6h\x1b[1;1Ho\x1b[99;1Hb\x1b[?6l", {
        "pyte": "pyte does not keep an addressed row inside the region in origin mode; a VT220 "
                "limits it to the bottom margin",
    }),
    ("CAN cancels a sequence", b"\x1b[12\x183m", {}),
    ("controls inside a sequence act", b"\x1b[2\r;5HAB", {}),
    ("DEC special graphics box", b"\x1b(0lqqk\r\nx  x\r\nmqqj\x1b(B", {}),
    ("SO and SI with G1 graphics", b"\x1b)0a\x0eqq\x0fb", {}),
    ("screen alignment", b"\x1b#8", {}),
    ("8-bit CSI", b"abc\x9b2;2Hz", {
        "libvterm": "libvterm does not act on 8-bit controls here; a VT220 at level 2 takes 0x9B as CSI",
    }),
    ("SUB shows the error character", b"ab\x1acd", {
        "pyte": "pyte drops SUB; a VT220 shows its error character in place",
        "libvterm": "libvterm drops SUB without a mark; a VT220 shows its error character",
    }),
    ("double-width line blanks its right half", b"x" * 80 + b"\x1b[1;1H\x1b#6", {
        "pyte": "pyte ignores DECDWL; a VT220 line in double width shows only its first 40 cells",
    }),
    ("DEL is ignored", b"a\x7fb\x1b[1\x7f;3Hc", {
        "pyte": "pyte ends a control sequence at DEL; a VT220 ignores DEL inside sequences too",
    }),
    ("LF below the scrolling region moves down", b"\x1b[1;5rtop\x1b[10;1Hz\n\nw", {
        "pyte": "pyte moves a cursor below the region back into it; a VT220 moves down and keeps "
                "the region's lines",
    }),
]


HALVES = ("libvterm keeps the other half of a wide character when one half is written over, erased or "
          "moved; here both halves go blank, as in xterm, so that no half character stays on the screen")

# UTF-8 streams, against libvterm (which decodes UTF-8 too): name, bytes, why libvterm differs.
UTF8_CASES = [
    ("Latin, Greek, Cyrillic, box drawing", "caf\u00e9 \u03b1\u03b2\u03b3 \u0416\u0437 \u250c\u2500\u2510".encode(), None),
    ("four-byte characters", "\U0001F600 \U00010348|".encode(), None),
    ("wide characters", "\u65e5\u672c\u8a9e|\uff21".encode(), None),
    ("a wide character wraps at the last column", b"\x1b[1;80H" + "\u65e5x".encode(), None),
    ("writing over halves of wide characters", "\u65e5\u672c\u8a9e".encode() + b"\x1b[1;2Hx\x1b[1;5Hy", HALVES),
    ("erase and insert at halves", "\u65e5\u672c\u8a9e\u65e5".encode() + b"\x1b[1;4H\x1b[X\x1b[1;6H\x1b[@", HALVES),
    ("delete at a half", "a\u65e5\u672cb".encode() + b"\x1b[1;3H\x1b[P", HALVES),
    ("combining marks", "e\u0301a\u0308\u0301 \u0416\u0301|".encode(), None),
    ("a combining mark that is also East Asian wide", "\u65e5\u3099|".encode(),
     "libvterm moves the cursor two columns for U+3099 (a nonspacing mark with East Asian Width W); "
     "here every nonspacing mark joins the character before it and takes no column"),
    ("lone continuation and lead bytes", b"a\x80b\xc0c\xfed", None),
    ("truncated sequences", b"a\xe2\x82b\xf0\x9f\x98c", None),
    ("surrogates and overlong forms", b"<\xed\xa0\x80|\xe0\x80\xaf|\xf4\x90\x80\x80>",
     "libvterm gives one U+FFFD for a whole surrogate or overlong form and takes F4 90 80 80 as a code "
     "point past U+10FFFF; here each maximal subpart is one U+FFFD, as the Unicode Standard recommends"),
    ("a control inside a character", b"x\xe2\x82\r\xc3y", None),
    ("DEC graphics for the ASCII range", b"\x1b(0lqk\x1b(B" + "\u00e9".encode(), None),
    ("0x9B is no CSI", b"ab\x9b2;2Hz", None),
    ("scrolling lines of wide characters", b"\x1b[24;1H" + "\u65e5\u672c\r\n\u8a9e".encode(), None),
]


def ours(orx_screen, data, *options):
    out = subprocess.run([orx_screen, "--cursor", *options], input=data, capture_output=True, check=True).stdout
    return out.decode("utf-8")


def libvterm(helper, data, *options):
    out = subprocess.run([helper, *options], input=data, capture_output=True, check=True).stdout
    return out.decode("utf-8", "backslashreplace")   # libvterm may print what UTF-8 cannot hold


def with_pyte(data):
    screen = pyte.Screen(80, 24)
    stream = pyte.ByteStream(screen)
    stream.use_utf8 = False   # bytes as Latin-1, so that the G0-G3 designations apply
    stream.feed(data)
    rows = [line.rstrip() for line in screen.display]
    return "\n".join(rows) + "\ncursor %d %d\n" % (screen.cursor.y + 1, screen.cursor.x + 1)


def main():
    orx_screen, helper = sys.argv[1], sys.argv[2]
    failures = 0
    for name, data, differs in CASES:
        data = AWM + data
        mine = ours(orx_screen, data)
        for peer, screen in (("pyte", with_pyte(data)), ("libvterm", libvterm(helper, data))):
            same = screen == mine
            if same and peer in differs:
                print("%s: %s now agrees; the table says: %s" % (name, peer, differs[peer]))
                failures += 1
            elif not same and peer not in differs:
                print("%s: %s differs\n--- ours\n%s--- %s\n%s" % (name, peer, mine, peer, screen))
                failures += 1
    for name, data, differs in UTF8_CASES:
        data = AWM + data
        mine, screen = ours(orx_screen, data, "--utf8"), libvterm(helper, data, "--utf8")
        same = screen == mine
        if same and differs:
            print("%s: libvterm now agrees; the table says: %s" % (name, differs))
            failures += 1
        elif not same and not differs:
            print("%s: libvterm differs in UTF-8\n--- ours\n%s--- libvterm\n%s" % (name, mine, screen))
            failures += 1
    print("%d cases, %d failures" % (len(CASES) + len(UTF8_CASES), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
