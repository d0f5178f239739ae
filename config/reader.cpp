// load_settings: the line syntax of configuration files and the table of keys.
#include <algorithm>
#include <string>
#include <string_view>

#include "config/colour_names.h"
#include "config/load.h"
#include "config/text_values.h"
#include "serial/line_speed.h"
#include "settings/settings.h"
#include "terminal/colours.h"
#include "terminal/state.h"

namespace {

// Turns "key=value" lines into the global settings. load_settings first resets the fields that
// belong to a single file, then collects characters into lines; apply_line splits each line and
// calls the function of the matching row in key_rows. Colours are only gathered in Loading and
// applied together after the last line. startup_loaded is set at the end, which makes later loads
// pass over the rows marked startup_only.
constexpr size_t line_limit = 80;    // characters kept of a line
// This limit, not line_limit, is what cuts long values: after the longest key, 10 characters, and
// the "=", a full line of 80 still has 69 left.
constexpr size_t value_limit = 63;   // characters kept of a value

// What a load gathers beyond the settings themselves.
struct Loading {
    int text_colour = -1;            // -1: the file named none
    int background_colour = -1;
};

using Apply = void (*)(Loading &, std::string_view value);

// Saturates, since a bare cast would wrap: 70000 gives 32767, not 4464.
int16_t clamp16(long n) { return int16_t(std::clamp(n, -32768L, 32767L)); }
char first(std::string_view v) { return v.empty() ? 0 : v[0]; }
// The cast keeps the argument of toupper in its defined range. An empty value gives 0, which
// matches no letter.
char first_upper(std::string_view v) { return char(std::toupper((unsigned char)first(v))); }

// Sets `field` to the value paired with the word `v`; any other word leaves it.
template <size_t N>
void set_by_word(int16_t &field, std::string_view v, const std::pair<const char *, int16_t> (&words)[N])
{
    for (const auto &[word, value] : words)
        if (equals_ignoring_case(v, word)) {
            field = value;
            return;
        }
}

void set_on_off(int16_t &field, std::string_view v) { set_by_word(field, v, {{"on", 1}, {"off", 0}}); }

// Speeds above 9600 that are kept as they are; every other speed is rounded to the classic ones.
constexpr long fast_speeds[] = {19200, 38400, 57600, 115200, 230400, 460800, 921600};

// Rounds up to the next classic speed: 1800 gives 2400, and zero or less gives 300. Whatever is
// above 4800 and not in fast_speeds, such as 14400, becomes 9600.
long rounded_speed(long baud)
{
    if (std::find(std::begin(fast_speeds), std::end(fast_speeds), baud) != std::end(fast_speeds))
        return baud;
    for (long classic : {300L, 1200L, 2400L, 4800L})
        if (baud <= classic)
            return classic;
    return 9600;
}

// Up to four digits of a coordinate, other characters skipped; false when it has none.
bool coordinate(std::string_view v, int16_t &out)
{
    // Digits are joined across whatever stands between them: "12a34" gives 1234, "-5" gives 5 and
    // "123456" stops at 1234. Four digits keep the result within 16 bits.
    int digits = 0, n = 0;
    for (char c : v)
        if (c >= '0' && c <= '9' && digits < 4) {
            n = n * 10 + (c - '0');
            ++digits;
        }
    if (digits)
        out = int16_t(n);
    return digits > 0;
}

void set_winpos(std::string_view v)
{
    // Without a comma the whole value is the x coordinate and y stays. A side without digits
    // leaves its field too, so ",50" sets only y.
    const size_t comma = v.find(',');
    coordinate(v.substr(0, comma), settings.winpos_x);
    if (comma != std::string_view::npos)
        coordinate(v.substr(comma + 1), settings.winpos_y);
}

void add_phone(std::string_view v)
{
    if (v.empty())
        return;
    // Each "phone" line takes the first free entry, so file order is kept and numbers beyond the
    // last entry are dropped. This relies on reset_per_file_fields having emptied the list.
    for (auto &entry : settings.phone)
        if (!entry[0]) {
            copy_text(entry, v);
            return;
        }
}

// One plain function per key number, so that it fits the Apply pointer; N counts from 0, so "f1"
// is set_fkey<0>.
template <int N>
void set_fkey(Loading &, std::string_view v) { copy_text(settings.fkey[N], v); }

struct KeyRow {
    const char *key;
    Apply apply;
    bool startup_only = false;       // honoured only in the first file read after start
};

// Rows that use set_by_word ignore an unknown word. For a field in reset_per_file_fields that
// means its default; for others, such as parity, the value from before the load stays.
constexpr KeyRow key_rows[] = {
    {"name", [](Loading &, std::string_view v) { copy_text(settings.name, v); }},
    {"port", [](Loading &, std::string_view v) {
         if (first(v) == '1' || first(v) == '2') settings.port = int16_t(first(v) - '0');
     }},
    {"baud", [](Loading &, std::string_view v) { settings.baud = stored_speed(rounded_speed(number_value(v))); }},
    {"bits", [](Loading &, std::string_view v) { settings.bits = first(v) == '7' ? 7 : 8; }},
    {"parity", [](Loading &, std::string_view v) {
         set_by_word(settings.parity, v, {{"none", parity_none}, {"odd", parity_odd}, {"space", parity_space}, {"even", parity_even}});
     }},
    {"stop", [](Loading &, std::string_view v) {
         // The stored code is not the digit: "1" gives 0, "2" gives 2. Only the first character
         // counts, so "1.5" is taken as 1.
         if (first(v) == '1' || first(v) == '2') settings.stop = first(v) == '1' ? 0 : 2;
     }},
    {"flow", [](Loading &, std::string_view v) {
         const char c = first_upper(v);
         if (c == 'X' || c == 'C' || c == 'N') settings.flow = c == 'X' ? flow_xon_xoff : c == 'C' ? flow_rts_cts : flow_none;
     }},
    {"phone", [](Loading &, std::string_view v) { add_phone(v); }},
    {"login", [](Loading &, std::string_view v) { copy_text(settings.login, v); }},
    {"init", [](Loading &, std::string_view v) { copy_text(settings.init, v); }, true},
    {"dialmethod", [](Loading &, std::string_view v) {
         set_by_word(settings.dialmethod, v, {{"pulse", 1}, {"tone", 0}});
     }, true},
    {"dialprefix", [](Loading &, std::string_view v) { if (!v.empty()) copy_text(settings.dialprefix, v); }, true},
    {"dialsuffix", [](Loading &, std::string_view v) { if (!v.empty()) copy_text(settings.dialsuffix, v); }, true},
    {"dialmax", [](Loading &, std::string_view v) {
         const long n = number_value(v);
         // A bad number gives 5, while a file without the key keeps the 30 set by
         // reset_per_file_fields.
         settings.dialmax = n < 1 ? 5 : clamp16(n);
     }},
    {"answerback", [](Loading &, std::string_view v) { if (!v.empty()) copy_text(settings.answerback, v); }},
    {"backsp", [](Loading &, std::string_view v) { set_by_word(settings.backsp, v, {{"bs", 8}, {"del", 127}}); }},
    {"enter", [](Loading &, std::string_view) {}},
    {"bell", [](Loading &, std::string_view v) { set_on_off(settings.bell, v); }},
    {"wrap", [](Loading &, std::string_view v) { set_on_off(settings.wrap, v); }},
    {"echo", [](Loading &, std::string_view v) { set_on_off(settings.echo, v); }},
    {"terminal", [](Loading &, std::string_view v) {
         set_by_word(settings.terminal, v,
                     {{"vt200", 0}, {"200", 0}, {"vt100", 1}, {"100", 1}, {"vt52", 2}, {"52", 2}});
     }},
    {"scroll", [](Loading &, std::string_view v) { settings.scroll = equals_ignoring_case(v, "smooth"); }},
    {"winpos", [](Loading &, std::string_view v) { set_winpos(v); }},
    {"charset", [](Loading &, std::string_view v) {
         set_by_word(settings.charset, v, {{"ibm", 1}, {"ansi", 2}, {"dec", 0}});
     }},
    {"hangup", [](Loading &, std::string_view v) {
         set_by_word(settings.hangup, v, {{"hardware", hangup_hardware}, {"software", hangup_software}});
     }, true},
    {"dialwait", [](Loading &, std::string_view v) {
         const long n = number_value(v);
         settings.dialwait = n < 15 ? 15 : clamp16(n);
     }},
    {"screen", [](Loading &, std::string_view v) { set_by_word(settings.screen, v, {{"inverse", 1}, {"normal", 0}}); }},
    {"hello", [](Loading &, std::string_view v) { set_on_off(settings.hello, v); }},
    {"forecolor", [](Loading &l, std::string_view v) {
         if (int i = colour_index_of_name(v); i >= 0) l.text_colour = i;
     }},
    {"backcolor", [](Loading &l, std::string_view v) {
         if (int i = colour_index_of_name(v); i >= 0) l.background_colour = i;
     }},
    {"keyboard", [](Loading &, std::string_view v) {
         set_by_word(settings.keyboard, v, {{"unenhanced", 1}, {"enhanced", 0}});
     }, true},
    {"f1", set_fkey<0>}, {"f2", set_fkey<1>}, {"f3", set_fkey<2>}, {"f4", set_fkey<3>},
    {"f5", set_fkey<4>}, {"f6", set_fkey<5>}, {"f7", set_fkey<6>}, {"f8", set_fkey<7>},
    {"f9", set_fkey<8>}, {"f10", set_fkey<9>}, {"f11", set_fkey<10>}, {"f12", set_fkey<11>},
    {"protocol", [](Loading &, std::string_view v) {
         constexpr std::string_view letters = "KXYZ";
         const size_t i = letters.find(first_upper(v));
         // The position is the stored code: K 0, X 1, Y 2, Z 3. Any other letter or an empty value
         // gives -1, no protocol.
         settings.protocol = i == std::string_view::npos ? -1 : int16_t(i);
     }},
    {"keypad", [](Loading &, std::string_view v) { set_by_word(settings.keypad, v, {{"ibm", 1}, {"dec", 0}}); }, true},
    {"blocksize", [](Loading &, std::string_view v) {
         const long n = number_value(v);
         // Sizes other than 128 and 1024 are stored as 0, the same as when the key is absent.
         settings.blocksize = n == 128 || n == 1024 ? int16_t(n) : 0;
     }},
    // A host's ZMODEM start opens the transfer dialog by itself unless this is off; readers
    // that do not know the key pass over it.
    {"autostart", [](Loading &, std::string_view v) { set_on_off(settings.autostart, v); }},
    {"kstream", [](Loading &, std::string_view v) {
         set_by_word(settings.kstream, v, {{"auto", kstream_auto}, {"on", kstream_on}, {"off", kstream_off}});
     }},
    {"utf8", [](Loading &, std::string_view v) { set_on_off(settings.utf8, v); }},
    {"colours", [](Loading &, std::string_view v) {
         set_by_word(settings.colours, v, {{"cell", 1}, {"window", 0}});
     }},
};

// Clears what would otherwise leak from the previously loaded file when the new one lacks the key.
// Port, speed, parity and the other line settings are not touched, so they carry over.
void reset_per_file_fields()
{
    Settings &s = settings;
    s.name[0] = s.answerback[0] = s.login[0] = 0;
    for (int i = 0; i < phone_count; ++i) {
        s.phone[i][0] = 0;
        s.phone_selected[i] = false;
    }
    for (auto &f : s.fkey)
        f[0] = 0;
    terminal_state.sgr_attr = 0;
    terminal_state.pen = {};
    s.scroll = 0;
    s.wrap = 1;
    s.echo = 0;
    s.bell = 1;
    s.charset = 0;
    s.dialmax = 30;
    s.dialwait = 40;
    s.protocol = -1;
    s.blocksize = 0;
}

// Blanks are part of keys and values: "name =x" names no key, "name= x" names " x".
void apply_line(Loading &loading, std::string_view line)
{
    // Only the first "=" splits, so "name=a=b" names "a=b". A line without one is ignored.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return;
    const std::string_view key = line.substr(0, eq);
    const std::string_view value = line.substr(eq + 1, value_limit);
    for (const KeyRow &row : key_rows) {
        if (!equals_ignoring_case(key, row.key))
            continue;
        // The flag changes only after a whole file, so repeated startup keys in the first file all
        // apply and the last wins.
        if (!row.startup_only || !settings.startup_loaded)
            row.apply(loading, value);
        return;
    }
}

}  // namespace

void load_settings(std::FILE *file)
{
    reset_per_file_fields();
    Loading loading;
    std::string line;
    for (int c; (c = std::fgetc(file)) != EOF;) {   // a read error ends the file like its end
        if (c == '\n') {
            apply_line(loading, line);
            line.clear();
        } else if (c >= 32 && c <= 127 && line.size() < line_limit) {
            // Dropping control characters also removes the CR of a CR LF ending. Characters past
            // the limit are read and discarded, so the tail of a long line is not taken for a new
            // one.
            line += char(c);
        }
    }
    // The last line may lack its line feed.
    if (!line.empty())
        apply_line(loading, line);
    std::fclose(file);
    // Has to follow the final apply_line, or startup-only keys of this first file would be passed
    // over.
    settings.startup_loaded = true;
    // A file that names no colour leaves the current ones alone; if it names one, the other is
    // passed as -1.
    if (loading.text_colour >= 0 || loading.background_colour >= 0)
        set_colours(loading.text_colour, loading.background_colour);
}
