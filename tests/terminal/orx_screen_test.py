#!/usr/bin/env python3
"""orx-screen end to end: options, screens, attributes, replies and cursor for a table of streams."""
import subprocess
import sys

ESC = b"\x1b"

# name, options, input, lines expected somewhere in the output (in order)
CASES = [
    ("DA and DSR replies", ["--replies"], b"\x1b[c\x1b[5n\x1b[3;4H\x1b[6n",
     ["replies \\x1b[?62;1;2;6;8;9c\\x1b[0n\\x1b[3;4R"]),
    ("VT100 level DA", ["--terminal", "vt100", "--replies"], b"\x1b[c", ["replies \\x1b[?1;2c"]),
    ("S8C1T replies", ["--replies"], b"\x1b G\x1b[c\x1b[62;1\"p\x1b[5n", ["replies \\x9b?62;1;2;6;8;9c\\x1b[0n"]),
    ("DECUDK lock status", ["--replies"], b"\x1bP0;0|17/41\x1b\\\x1b[?25n", ["replies \\x1b[?21n"]),
    ("answerback", ["--answerback", "hi^M", "--replies"], b"\x05", ["replies hi\\x0d"]),
    ("VT52 identify and addressing", ["--terminal", "vt52", "--replies", "--cursor"], b"\x1bZ\x1bY%(x",
     ["        x", "cursor 6 10", "replies \\x1b/Z"]),
    ("autowrap is off until DECAWM", [], b"a" * 81 + b"\x1b[?7h\r\n" + b"b" * 81,
     ["a" * 79 + "a", "b" * 80, "b"]),
    ("132 columns", ["--cols", "132", "--cursor"], b"\x1b[1;200Hx", [" " * 131 + "x", "cursor 1 132"]),
    ("maximised rows", ["--rows", "30", "--cursor"], b"\x1b[99;1Hlast", ["last", "cursor 30 5"]),
    ("attributes and line sizes", ["--attrs"], b"\x1b#6\x1b[1;4mab\x1b[0m \x1b(0q\x1b(B\x1b[1\"qp",
     ["ab \u2500p", "~ dw 1-2:BU 4-4:G 5-5:P"]),
    ("double height rows print their stored cells", [], b"\x1b#3big\r\n\x1b#4big", ["big", "big"]),
    ("margins, insert and delete lines", [], b"1\r\n2\r\n3\r\n4\x1b[2;3r\x1b[2;1H\x1b[L", ["1", "", "2", "4"]),
    ("tabs and erase", [], b"\tx\x1b[1;3Hab\x1b[1K", ["        x"]),
    ("DECSTR soft-resets: autowrap off again", [], b"\x1b[?7h\x1b[!p" + b"a" * 81, ["a" * 80]),
    ("DECSCL to level 1", ["--replies"], b"\x1b[61\"p\x1b[c", ["replies \\x1b[?1;2c"]),
    ("extended colours are no renditions", ["--attrs"], b"\x1b[38;5;1;4ma\x1b[0;48;2;5;7;1mb\x1b[38;5mc",
     ["abc", "~ sw 1-1:U"]),
]

# Sequences that resemble ones the emulator acts on but differ in leader or intermediates:
# each must leave screen, attributes, cursor, modes and replies exactly as without it.
LOOK_ALIKES = [
    ("DECSCL without its intermediate", b"\x1b[61p"),
    ("DECSCL without its intermediate, 8-bit level", b"\x1b[62;1p"),
    ("DECRQM, DEC private mode query", b"\x1b[?2026$p"),
    ("DECRQM, ANSI mode query", b"\x1b[4$p"),
    ("DECSCL with a leader", b"\x1b[?61\"p"),
    ("soft reset with a leader", b"\x1b[?!p"),
    ("modifyOtherKeys is not SGR", b"\x1b[>4;2m"),
    ("private SGR", b"\x1b[?0m"),
    ("kitty keyboard push is not SCORC", b"\x1b[>1u"),
    ("kitty keyboard query is not SCORC", b"\x1b[?u"),
    ("DECSCUSR is not DECSCA", b"\x1b[2 q"),
    ("XTVERSION", b"\x1b[>0q"),
    ("DECCARA is not DECSTBM", b"\x1b[1;1;2;2;0$r"),
    ("tertiary DA", b"\x1b[=c"),
    ("DA with an intermediate", b"\x1b[!c"),
    ("two intermediates", b"\x1b[61!\"p"),
    ("cursor position with an intermediate", b"\x1b[1;1 H"),
    ("erase with an intermediate", b"\x1b[2$J"),
    ("private DSR with an intermediate", b"\x1b[?6$n"),
]
LOOK_ALIKE_BEFORE = b"\x1b[5;10H\x1b[s\x1b[3;3H\x1b[?7h\x1b[1mab"
LOOK_ALIKE_AFTER = b"cd" + b"e" * 80 + b"\x1b[c\x1b[6n"
LOOK_ALIKE_OPTIONS = ["--replies", "--attrs", "--cursor"]


def look_alike_failures(orx_screen):
    def screen(data):
        return subprocess.run([orx_screen, *LOOK_ALIKE_OPTIONS], input=data, capture_output=True, check=True).stdout
    plain = screen(LOOK_ALIKE_BEFORE + LOOK_ALIKE_AFTER)
    failures = 0
    for name, sequence in LOOK_ALIKES:
        got = screen(LOOK_ALIKE_BEFORE + sequence + LOOK_ALIKE_AFTER)
        if got != plain:
            print("%s (%r) changed the terminal:\n%s" % (name, sequence, got.decode("utf-8")))
            failures += 1
    return failures


def main():
    orx_screen = sys.argv[1]
    failures = 0
    for name, options, data, expected in CASES:
        out = subprocess.run([orx_screen, *options], input=data, capture_output=True, check=True)
        lines = out.stdout.decode("utf-8").split("\n")
        at = 0
        for want in expected:
            while at < len(lines) and lines[at] != want:
                at += 1
            if at == len(lines):
                print("%s: missing %r in\n%s" % (name, want, out.stdout.decode("utf-8")))
                failures += 1
                break
            at += 1
    failures += look_alike_failures(orx_screen)
    bad = subprocess.run([orx_screen, "--cols", "100"], input=b"", capture_output=True)
    if bad.returncode != 2 or b"--cols takes 80 or 132" not in bad.stderr:
        print("a bad option is not refused: %r" % bad.stderr)
        failures += 1
    print("%d cases, %d failures" % (len(CASES) + len(LOOK_ALIKES), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
