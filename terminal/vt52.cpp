// VT52 mode: cursor movement, erasing, graphics, identification, keypad and printer sequences.
#include "terminal/vt52.h"

#include <algorithm>
#include "terminal/charsets.h"
#include "terminal/host.h"
#include "terminal/parser.h"
#include "terminal/reports.h"
#include "terminal/screen.h"

namespace {

TerminalState &t = terminal_state;

void graphics_mode(bool on)
{
    if (!charset_is_dec()) return;
    t.g_fonts[t.gl_set] = normal_size_font(on);
    use_font(t.g_fonts[t.gl_set]);
}

void reverse_line_feed()
{
    if (t.cursor_row > 0) cursor_goto(t.cursor_row - 1, t.cursor_col);
    else scroll_region(0, 0, t.screen_rows - 1, t.screen_cols - 1, 1, 1);
}

void erase_to_end_of_screen()
{
    scroll_region(t.cursor_row, t.cursor_col, t.cursor_row, t.screen_cols - 1, 0, 0);
    if (t.cursor_row < t.screen_rows - 1)
        scroll_region(t.cursor_row + 1, 0, t.screen_rows - 1, t.screen_cols - 1, 0, 0);
}

void direct_cursor_address()
{
    int row = int8_t(t.escape_buffer[2]) - 32, col = int8_t(t.escape_buffer[3]) - 32;
    cursor_goto(std::clamp(row, 0, t.screen_rows - 1), std::clamp(col, 0, t.screen_cols - 1));
}

void identify()
{
    terminal_host().reply("\x1b/Z");
}

// The functions that move or change the screen; they do nothing in printer controller mode.
void screen_function(uint8_t second)
{
    switch (second) {
    case 'A': if (t.cursor_row > 0) cursor_goto(t.cursor_row - 1, t.cursor_col); break;
    case 'B': if (t.cursor_row < t.screen_rows - 1) cursor_goto(t.cursor_row + 1, t.cursor_col); break;
    case 'C': if (t.cursor_col < 79) cursor_goto(t.cursor_row, t.cursor_col + 1); break;   // 79 in every width
    case 'D': if (t.cursor_col > 0) cursor_goto(t.cursor_row, t.cursor_col - 1); break;
    case 'H': cursor_goto(0, 0); break;
    case 'I': reverse_line_feed(); break;
    case 'J': erase_to_end_of_screen(); break;
    case 'K': scroll_region(t.cursor_row, t.cursor_col, t.cursor_row, t.screen_cols - 1, 0, 0); break;
    case 'Y': direct_cursor_address(); break;
    default: break;
    }
}

}  // namespace

void vt52_dispatch()
{
    if (t.printer_controller || t.auto_print) terminal_host().printer_text(t.escape_buffer, t.escape_length);
    uint8_t second = t.escape_buffer[1];
    switch (second) {
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'I': case 'J': case 'K': case 'Y':
        if (!t.printer_controller) screen_function(second);
        break;
    case 'F': graphics_mode(true); break;
    case 'G': graphics_mode(false); break;
    case 'Z': identify(); break;
    case '=': t.keypad_app = true; break;
    case '>': t.keypad_app = false; break;
    case '<': settings.terminal = t.vt52_return_terminal; break;
    case '^': auto_print_on(); break;
    case '_': auto_print_off(); break;
    case 'W': printer_controller_on(); break;
    case 'X': printer_controller_off(); break;
    default: break;
    }
    end_sequence();
}
