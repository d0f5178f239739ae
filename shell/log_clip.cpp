// Log file toggle, screen image, mouse selection, copy, paste and clear.
#include "shell/log_clip.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/dialog.h"
#include "resources/ids.h"
#include "runtime/log_file.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "shell/fonts.h"
#include "shell/view.h"
#include "terminal/unicode.h"
#include "transfer/services.h"

namespace {

namespace fs = std::filesystem;

bool have_selection = false;
std::vector<Cell> selection;     // the selected cells, rows joined by CR LF

// Base name: the name part of config_file, upper case, at most 8 characters; "WINORX" without one.
std::string base_name()
{
    std::string file = settings.config_file;
    size_t slash = file.find_last_of("\\:/");
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    if (name.empty())
        return "WINORX";
    if (name.size() > 8)
        name.resize(8);
    for (auto &c : name)
        c = char(std::toupper(uint8_t(c)));
    return name;
}

// The first of base.X00 ... base.X99 that does not exist; empty when all do.
std::string numbered_name(char kind)
{
    for (int n = 0; n < 100; ++n) {
        char name[24];
        std::snprintf(name, sizeof name, "%s.%c%02d", base_name().c_str(), kind, n);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(name, ec)))     // a link to elsewhere counts as taken
            return name;
    }
    return {};
}

struct CellPos { int row, col; };

CellPos cell_at(int x, int y)
{
    CellSize c = single_cell();
    int row = y / (c.height > 0 ? c.height : 1), col = x / (c.width > 0 ? c.width : 1);
    row = row < 0 ? 0 : row >= terminal_state.screen_rows ? terminal_state.screen_rows - 1 : row;
    int cols = full_width_cols();
    col = col < 0 ? 0 : col > cols ? cols : col;
    return {row, col};
}

int linear(const CellPos &p) { return p.row * full_width_cols() + p.col; }

// Inverts the cells from linear index a up to b (exclusive).
void invert_cells(int a, int b)
{
    CellSize c = single_cell();
    int cols = full_width_cols();
    for (int i = a; i < b; ++i) {
        int row = i / cols, col = i % cols;
        invert_rect(main_dc, {col * c.width, row * c.height, (col + 1) * c.width, (row + 1) * c.height});
    }
}

void build_selection(const CellPos &from, const CellPos &to, int position)
{
    selection.clear();
    for (int row = from.row; row <= to.row; ++row) {
        const Cell *cells = view_row_cells(row, position);
        int first = row == from.row ? from.col : 0;
        if (first > 0 && (cells[first] & ATTR_WIDE_TAIL))
            --first;                     // from the right half of a wide character: all of it
        int last = row == to.row ? to.col : full_width_cols();
        selection.insert(selection.end(), cells + first, cells + last);
        if (row != to.row) {
            selection.push_back('\r');
            selection.push_back('\n');
        }
    }
}

void release_selection()
{
    have_selection = false;
    selection.clear();
}

void clipboard_problem(const char *text)
{
    message_box(active_window(), text, "ORX", mb_icon_exclamation);
}

}  // namespace

void log_toggle(Window)
{
    if (log_file_open) {
        log_close();
        check_menu_item(menu_log_file, false);
        message_box(active_window(), "Log File Closed", "WinORX", mb_icon_information);
        return;
    }
    std::string name = numbered_name('L');
    if (name.empty()) {
        message_box(active_window(), "Too Many Log Files!", nullptr, mb_icon_exclamation);
        return;
    }
    if (!log_open(name.c_str(), true)) {
        message_box(active_window(), "Unable to Open Log File!", nullptr, mb_icon_exclamation);
        return;
    }
    check_menu_item(menu_log_file, true);
}

int SCRCAPTURE(Window dlg, Msg m, uintptr_t wparam, intptr_t)
{
    constexpr int id_name = 2303;
    if (m == Msg::init_dialog) {
        set_dlg_item_text(dlg, id_name, numbered_name('S').c_str());
        return 1;
    }
    if (m != Msg::command)
        return 0;
    if (wparam == id_cancel) {
        end_dialog(dlg, 1);
        return 1;
    }
    if (wparam != id_ok)
        return 1;
    std::string name = dlg_item_text(dlg, id_name, 31);
    if (name.empty()) {
        end_dialog(dlg, 1);
        return 1;
    }
    // A new file is the user's alone; a file the user named keeps its mode.
    std::error_code ec;
    bool exists = fs::exists(fs::symlink_status(name, ec));
    std::FILE *f = exists ? std::fopen(name.c_str(), "wb") : create_private(name.c_str());
    if (!f) {
        message_box(dlg, "File Not Opened", "ORX", mb_icon_exclamation);
        end_dialog(dlg, 1);
        return 1;
    }
    enable_dlg_item(dlg, id_ok, false);
    int position = terminal_state.history_count ? scroll_pos(main_window) : history_size;
    int cols = full_width_cols();
    for (int row = 0; row < terminal_state.screen_rows; ++row) {
        const Cell *cells = view_row_cells(row, position);
        if (settings.utf8)
            std::fputs(utf8_from_cells(cells, cols).c_str(), f);   // CR and LF are never stored
        else
            for (int col = 0; col < cols; ++col) {
                uint8_t code = uint8_t(cells[col] & 0xFF);
                std::fputc(code <= 0x20 ? ' ' : code, f);
            }
        std::fputs("\r\n", f);
    }
    std::fclose(f);
    end_dialog(dlg, 1);
    return 1;
}

bool selection_present() { return have_selection; }

void selection_start(Window w, int position, int x, int y)
{
    CellPos start = cell_at(x, y), end = start;
    int shown_end = linear(start);
    while (left_button_held()) {
        xfer_pump();
        int mx, my;
        mouse_position(w, mx, my);
        end = cell_at(mx, my);
        int now = linear(end) > linear(start) ? linear(end) : linear(start);
        if (now > shown_end)
            invert_cells(shown_end, now);
        else if (now < shown_end)
            invert_cells(now, shown_end);
        shown_end = now;
    }
    if (linear(end) <= linear(start))
        return;
    have_selection = true;
    build_selection(start, end, position);
}

void selection_drop(Window w)
{
    invalidate(w, nullptr, true);
    update_window(w);
    release_selection();
}

void selection_copy(Window w)
{
    if (!set_clipboard_text(utf8_from_cells(selection.data(), int(selection.size())))) {
        clipboard_problem("Clipboard Unavailable!");
        return;
    }
    hide_caret(w);
    release_selection();
    invalidate(w, nullptr, false);
    update_window(w);
    show_caret(w);
}

void clipboard_paste(Window w)
{
    if (!clipboard_has_text()) {
        clipboard_problem("No Text Data Available!");
        return;
    }
    // Without a port every byte would fail and be reported on its own: refuse the paste once.
    if (!open_port) {
        message_beep(0);
        return;
    }
    // UTF-8 mode sends the text as it is; otherwise as the terminal's 8-bit codes.
    std::string bytes = settings.utf8 ? clipboard_text() : bytes_from_utf8(clipboard_text());
    hide_caret(w);
    for (char c : bytes) {
        if (c == 0)
            break;
        put_port(uint8_t(c));
    }
    // The host's echo of the pasted text is not shown.
    flush_comm(comm_id, CommQueue::receive);
    escape_comm_function(comm_id, CommFunction::set_xon);
    show_caret(w);
}

void clipboard_clear()
{
    empty_clipboard();
}
