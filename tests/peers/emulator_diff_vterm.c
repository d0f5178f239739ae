/* libvterm as a reference terminal: reads a byte stream on standard input and prints the
   24x80 screen as UTF-8 rows with trailing blanks trimmed, then "cursor ROW COL" (1-based). */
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
    } else {
        putchar((int)(0xE0 | (c >> 12)));
        putchar((int)(0x80 | ((c >> 6) & 0x3F)));
        putchar((int)(0x80 | (c & 0x3F)));
    }
}

int main(void)
{
    VTerm *vt = vterm_new(24, 80);
    vterm_set_utf8(vt, 0);
    VTermScreen *screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, stdin)) > 0) vterm_input_write(vt, buffer, n);
    int rows, cols;
    vterm_get_size(vt, &rows, &cols);
    for (int r = 0; r < rows; ++r) {
        unsigned line[256];
        int width = 0;
        for (int c = 0; c < cols; ++c) {
            VTermScreenCell cell;
            VTermPos pos = {r, c};
            vterm_screen_get_cell(screen, pos, &cell);
            line[c] = cell.chars[0] ? cell.chars[0] : ' ';
            if (line[c] != ' ') width = c + 1;
        }
        for (int c = 0; c < width; ++c) put_utf8(line[c]);
        putchar('\n');
    }
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
    printf("cursor %d %d\n", cursor.row + 1, cursor.col + 1);
    vterm_free(vt);
    return 0;
}
