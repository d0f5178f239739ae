/* libvterm as a reference terminal: reads a byte stream on standard input and prints the
   24x80 screen as UTF-8 rows with trailing blanks trimmed, then "cursor ROW COL" (1-based).
   With --utf8 the stream is decoded as UTF-8; a cell shows its base and combining characters,
   a wide character once. */
#include <stdio.h>
#include <string.h>
#include <vterm.h>

static void put_utf8(unsigned c)
{
    if (c < 0x80) {
        putchar((int)c);
    } else if (c < 0x800) {
        putchar((int)(0xC0 | (c >> 6)));
        putchar((int)(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        putchar((int)(0xE0 | (c >> 12)));
        putchar((int)(0x80 | ((c >> 6) & 0x3F)));
        putchar((int)(0x80 | (c & 0x3F)));
    } else {
        putchar((int)(0xF0 | (c >> 18)));
        putchar((int)(0x80 | ((c >> 12) & 0x3F)));
        putchar((int)(0x80 | ((c >> 6) & 0x3F)));
        putchar((int)(0x80 | (c & 0x3F)));
    }
}

int main(int argc, char **argv)
{
    VTerm *vt = vterm_new(24, 80);
    vterm_set_utf8(vt, argc > 1 && strcmp(argv[1], "--utf8") == 0);
    VTermScreen *screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, stdin)) > 0) vterm_input_write(vt, buffer, n);
    int rows, cols;
    vterm_get_size(vt, &rows, &cols);
    for (int r = 0; r < rows; ++r) {
        VTermScreenCell line[256];
        int width = 0;
        for (int c = 0; c < cols; ++c) {
            VTermPos pos = {r, c};
            vterm_screen_get_cell(screen, pos, &line[c]);
            if (line[c].chars[0] && line[c].chars[0] != ' ') width = c + 1;
        }
        for (int c = 0; c < width; ++c) {
            if (c > 0 && line[c - 1].width == 2) continue;   /* the right half of a wide character */
            if (!line[c].chars[0]) put_utf8(' ');
            for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && line[c].chars[k]; ++k) put_utf8(line[c].chars[k]);
        }
        putchar('\n');
    }
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
    printf("cursor %d %d\n", cursor.row + 1, cursor.col + 1);
    vterm_free(vt);
    return 0;
}
