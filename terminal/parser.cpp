// The control-sequence parser: 8-bit folding, printable runs, C0 and C1 controls, ESC, CSI and DCS.
#include "terminal/parser.h"

#include <algorithm>
#include <cstring>
#include "terminal/charsets.h"
#include "terminal/controls.h"
#include "terminal/display.h"
#include "terminal/host.h"
#include "terminal/reports.h"
#include "terminal/text.h"
#include "terminal/vt52.h"

namespace {

TerminalState &t = terminal_state;

constexpr uint8_t ESC = 0x1B;
constexpr uint8_t CAN = 0x18;
constexpr uint8_t SUB = 0x1A;
constexpr uint8_t DEL = 0x7F;   // a fill character: never shown, never moves the cursor
constexpr int max_param_value = 32767;   // larger counts mean "the whole screen" everywhere

// How bytes from 0x80 are taken: cut to 7 bits (VT100, VT52), as C1 controls at 0x80-0x9F
// (VT200), as characters (the IBM and ANSI fonts show them), or as UTF-8 (decoded apart; only
// 7-bit bytes reach the paths that fold).
enum class Fold : uint8_t { strip, c1, pass, utf8 };

Fold fold_mode()
{
    if (settings.utf8) return Fold::utf8;
    if (!charset_is_dec()) return Fold::pass;
    return settings.terminal == vt100 || settings.terminal == vt52 ? Fold::strip : Fold::c1;
}

void flush_run()
{
    if (t.run_length == 0) return;
    int n = t.run_length;
    t.run_length = 0;
    write_text(t.text_run, n);
}

void append_to_run(uint8_t b)
{
    t.text_run[t.run_length++] = b;
    if (t.run_length == line_cells || t.cursor_col + t.run_length >= t.screen_cols) flush_run();
}

void start_sequence()
{
    t.escape_buffer[0] = ESC;
    t.escape_length = 1;
}

void show_caret_form(uint8_t b)
{
    const uint8_t shown[2] = {'^', uint8_t(b + 0x40)};
    write_text(shown, 2);
}

bool vt52_mode() { return settings.terminal == vt52; }

// b >= 0x20: text, string data, or the next byte of the sequence in progress.
void take_printable(uint8_t b)
{
    if (t.escape_length == 0) {
        if (b == DEL) return;
        if (!t.dcs_active) append_to_run(b);
        else if (t.dcs_length < dcs_size) t.dcs_buffer[t.dcs_length++] = char(b);
        return;
    }
    t.escape_buffer[t.escape_length++] = b;
    if (t.escape_length == 2) {
        if (vt52_mode()) {
            if (b != 'Y') vt52_dispatch();
            return;
        }
        if (b == '[' || b < 0x30 || b > 0x7E) return;
        escape_dispatch();
        if (b == 'P') t.dcs_length = 0;
        return;
    }
    if (vt52_mode()) {
        if (t.escape_length == 4) {
            if (t.escape_buffer[1] == 'Y') vt52_dispatch();
            else end_sequence();
        }
        return;
    }
    bool csi = t.escape_buffer[1] == '[';
    if ((!csi && b >= 0x30 && b <= 0x7E) || (csi && b >= 0x40 && b <= 0x7E)) escape_dispatch();
    else if (t.escape_length >= escape_size) end_sequence();
}

void take_c0(uint8_t b)
{
    flush_run();
    if (t.display_controls) {
        show_caret_form(b);
        if (b >= 0x0A && b <= 0x0C) {
            control_char(0x0D);
            control_char(0x0A);
        }
        if (b == CAN || b == SUB || b == ESC) end_sequence();
        return;
    }
    if (b == ESC) start_sequence();
    else if (!t.dcs_active) control_char(b);
}

void take_byte(uint8_t b)
{
    Fold mode = fold_mode();
    if (mode == Fold::strip) {
        b &= 0x7F;
    } else if (mode == Fold::c1 && b >= 0x80 && b <= 0x9F) {
        flush_run();
        if (t.display_controls) {
            show_caret_form(ESC);
            end_sequence();
        } else {
            start_sequence();
        }
        take_printable(uint8_t(b - 0x40));
        return;
    }
    if (b < 0x20) take_c0(b);
    else take_printable(b);
}

// Sends a sequence to the printer in pieces the printing layer takes.
void print_sequence(const uint8_t *bytes, int n)
{
    for (int at = 0; at < n; at += line_cells) terminal_host().printer_text(bytes + at, std::min(line_cells, n - at));
}

bool sequence_is(const char *text, int compared)
{
    return std::memcmp(t.escape_buffer, text, size_t(compared)) == 0;
}

// Builds csi_params and csi_values from a sequence's parameter bytes: digits (leading zeros
// dropped, the first param_chars characters kept), a leader '<'..'?' opening a parameter, and
// intermediates; other bytes are dropped.
class ParameterCollector {
public:
    ParameterCollector()
    {
        start(0);
        t.csi_count = 1;
    }
    // False when b opens parameter max_params + 1: the sequence is to be ignored.
    bool take(uint8_t b)
    {
        if (b == ';') return next_parameter();
        if (b >= '0' && b <= '9') {
            take_digit(b);
        } else if ((b >= '<' && b <= '?' && l_ == 0) || (b >= 0x20 && b <= 0x2F && l_ < param_chars)) {
            keep(b);
            if (b != '?') in_number_ = false;   // a leading '?' is the DEC private marker
        }
        return true;
    }
    bool next_parameter()
    {
        if (p_ == max_params - 1) return false;
        start(p_ + 1);
        ++t.csi_count;
        return true;
    }
    void take_digit(uint8_t b)
    {
        if ((b == '0' && l_ == 0) || l_ == param_chars) return;
        keep(b);
        if (!in_number_) return;
        value_ = std::min(value_ * 10 + (b - '0'), max_param_value);
        t.csi_values[p_] = int16_t(value_);
    }

private:
    void keep(uint8_t b)
    {
        t.csi_params[p_][l_++] = char(b);
        t.csi_params[p_][l_] = 0;
    }
    void start(int p)
    {
        p_ = p;
        l_ = 0;
        value_ = 0;
        in_number_ = true;
        t.csi_params[p][0] = 0;
        t.csi_values[p] = 0;
    }
    int p_ = 0, l_ = 0, value_ = 0;
    bool in_number_ = true;   // the parameter's leading digits are still coming
};

// Where the text that starts at bytes[i] ends, at most at `end`: a loop of its own for each fold
// mode, since this is where plain text spends its time.
int text_end(const uint8_t *bytes, int i, int end, Fold mode)
{
    switch (mode) {
    case Fold::utf8:   // from 0x80 the decoder takes over
        while (i < end && bytes[i] >= 0x20 && bytes[i] < DEL) ++i;
        break;
    case Fold::strip:
        while (i < end && (bytes[i] & 0x7F) >= 0x20 && (bytes[i] & 0x7F) != DEL) ++i;
        break;
    case Fold::c1:
        while (i < end && bytes[i] >= 0x20 && bytes[i] != DEL && (bytes[i] < 0x80 || bytes[i] > 0x9F)) ++i;
        break;
    case Fold::pass:
        while (i < end && bytes[i] >= 0x20 && bytes[i] != DEL) ++i;
        break;
    }
    return i;
}

// The text from bytes[i] up to the first byte that is not text (or n) into the run, flushed
// where append_to_run would flush it; returns where it stopped.
int take_text(const uint8_t *bytes, int i, int n)
{
    Fold mode = fold_mode();
    while (i < n) {
        int room = std::min(line_cells - t.run_length, t.screen_cols - t.cursor_col - t.run_length);
        int end = std::min(n, i + std::max(room, 1));
        uint8_t *run = t.text_run + t.run_length;
        int start = i;
        i = text_end(bytes, i, end, mode);
        if (mode == Fold::strip) std::transform(bytes + start, bytes + i, run, [](uint8_t b) { return uint8_t(b & 0x7F); });
        else std::memcpy(run, bytes + start, size_t(i - start));
        t.run_length = int16_t(t.run_length + (i - start));
        if (t.run_length == line_cells || t.cursor_col + t.run_length >= t.screen_cols) flush_run();
        if (i < end) break;
    }
    return i;
}

// A control sequence (not VT52's) whose final byte has not come yet.
bool in_csi_parameters()
{
    return t.escape_length >= 2 && t.escape_buffer[1] == '[' && !vt52_mode();
}

// Parameter and intermediate bytes (0x20-0x3F, the same in every fold mode) into the sequence's
// buffer while it has room for more than one; returns where it stopped.
int take_csi_parameters(const uint8_t *bytes, int i, int n)
{
    while (i < n && bytes[i] >= 0x20 && bytes[i] <= 0x3F && t.escape_length < escape_size - 1)
        t.escape_buffer[t.escape_length++] = bytes[i++];
    return i;
}

// A character from 0x80 in UTF-8 mode: text, never part of a sequence or of string data.
void take_character(char32_t c)
{
    if (c <= 0x9F) return;   // C1 controls are 7-bit ESC forms in this mode; these act as nothing
    if (t.escape_length != 0) end_sequence();   // a sequence it cannot belong to ends
    if (t.dcs_active) return;                    // string data is 7-bit
    flush_run();
    write_code_point(c);
}

// ESC [, decimal parameters and a final byte, all in bytes[i..n) (what hosts send most): parsed
// and acted on at once, as the byte-by-byte path would have; returns where it ended, or i when
// the bytes there are anything else.
int take_plain_csi(const uint8_t *bytes, int i, int n)
{
    constexpr int plain_csi_limit = 32;   // longer ones take the byte-by-byte path and its limits
    if (n - i < 3 || bytes[i] != ESC || bytes[i + 1] != '[') return i;
    // Printing, display-controls and VT52 modes treat the sequence's bytes otherwise.
    if (t.printer_controller || t.auto_print || t.display_controls || vt52_mode()) return i;
    int end = std::min(n, i + plain_csi_limit);
    ParameterCollector params;
    int at = i + 2;
    for (; at < end; ++at) {
        uint8_t b = bytes[at];
        if (b >= '0' && b <= '9') params.take_digit(b);
        else if (b != ';') break;
        else if (!params.next_parameter()) return i;
    }
    if (at == end || bytes[at] < 0x40 || bytes[at] > 0x7E) return i;
    flush_run();
    plain_csi_dispatch(bytes[at]);   // from the parameters alone: no function reads the sequence itself
    return at + 1;
}

// Plain text goes straight into the run, common control sequences straight to their functions,
// and the parameters of other control sequences straight into their buffer; returns where that
// stopped, at a byte for the byte-by-byte path.
int take_runs(const uint8_t *bytes, int i, int n)
{
    if (in_csi_parameters()) return take_csi_parameters(bytes, i, n);
    while (t.escape_length == 0 && !t.dcs_active && i < n) {
        i = take_text(bytes, i, n);
        int after = take_plain_csi(bytes, i, n);
        if (after == i) break;
        i = after;
    }
    return i;
}

void feed_8bit(const uint8_t *bytes, int n)
{
    for (int i = take_runs(bytes, 0, n); i < n; i = take_runs(bytes, i, n))
        take_byte(bytes[i++]);
}

// As feed_8bit, with the bytes from 0x80 decoded into characters.
void feed_utf8(const uint8_t *bytes, int n)
{
    Utf8Decoder &decoder = t.utf8_decoder;
    int i = 0;
    while (i < n) {
        if (!decoder.pending() && bytes[i] < 0x80) {
            i = take_runs(bytes, i, n);
            if (i == n) break;
            if (bytes[i] < 0x80) {
                take_byte(bytes[i++]);
                continue;
            }
        }
        char32_t c = decoder.take(bytes[i]);
        if (c == Utf8Decoder::again) {
            take_character(replacement_character);   // the byte is looked at again
            continue;
        }
        ++i;
        if (c != Utf8Decoder::more) take_character(c);
    }
}

}  // namespace

int emulator_feed(const uint8_t *bytes, int n)
{
    if (n < 1) return 0;
    if (terminal_hooks.log_received) terminal_hooks.log_received(bytes, n);
    if (t.escape_length == 0) terminal_display().caret_shown(false);
    if (settings.utf8) {
        feed_utf8(bytes, n);
    } else {
        t.utf8_decoder.reset();   // a character left unfinished when the mode went off is dropped
        feed_8bit(bytes, n);
    }
    flush_run();
    if (t.escape_length == 0) terminal_display().caret_shown(true);
    return n;
}

int csi_parse()
{
    ParameterCollector params;
    for (int i = 2; i < t.escape_length; ++i) {
        uint8_t b = t.escape_buffer[i];
        if (b >= 0x40 && b <= 0x7E) return b;
        if (!params.take(b)) return -1;
    }
    return -1;   // no final byte: not a complete sequence
}

int param(int i)
{
    return i < t.csi_count && t.csi_params[i][0] != '?' ? t.csi_values[i] : 0;
}

int private_param(int i)
{
    return i < t.csi_count ? t.csi_values[i] : 0;
}

char param_lead(int i)
{
    return i < t.csi_count ? t.csi_params[i][0] : 0;
}

void end_sequence()
{
    t.escape_length = 0;
    t.escape_buffer[0] = 0;
}

void escape_dispatch()
{
    int len = t.escape_length;
    if (t.printer_controller) {
        if (len >= 4 && sequence_is("\x1b[4i", 4)) leave_printer_controller();
        else print_sequence(t.escape_buffer, len);
        end_sequence();
        return;
    }
    if (t.auto_print) {
        bool unprinted = (len >= 5 && sequence_is("\x1b[?4i", 5)) || (len == 4 && sequence_is("\x1b[5i", 4));
        if (!unprinted) print_sequence(t.escape_buffer, len);
    }
    uint8_t second = t.escape_buffer[1];
    if (second == '[') {
        int final_byte = csi_parse();
        if (final_byte >= 0) csi_dispatch(uint8_t(final_byte));
    } else if (second == '(' || second == ')' || second == '*' || second == '+') {
        designate(second == '(' ? 0 : second == ')' ? 1 : second == '*' ? 2 : 3, t.escape_buffer[len - 1]);
    } else {
        escape_function(second, len > 2 ? t.escape_buffer[2] : 0);
    }
    end_sequence();
}
