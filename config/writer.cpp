// The writer of configuration files: keys in a fixed order, lower-case key words, CR LF lines.
#include "config/writer.h"

#include <cstdarg>

#include "config/colour_names.h"
#include "settings/settings.h"
#include "terminal/colours.h"

namespace {

// Turns the global settings and the port's current line parameters into key=value text.
// write_settings goes through the keys in a fixed order and hands each to a LineWriter, which adds
// the line ending and never closes the stream it was given. Small helpers turn stored codes into
// words, with a fallback word or an empty value for codes they do not know.
class LineWriter {
public:
    explicit LineWriter(std::FILE *f) : file_(f) {}
    // Files are read on systems that end lines in CR LF.
    [[gnu::format(printf, 2, 3)]] void line(const char *format, ...)
    {
        va_list args;
        va_start(args, format);
        std::vfprintf(file_, format, args);
        va_end(args);
        std::fputs("\r\n", file_);
    }

private:
    std::FILE *file_;
};

// Just 1 counts as on: 2 or -1 gives "off", unlike autostart below, where nonzero is enough.
const char *on_off(int16_t v) { return v == 1 ? "on" : "off"; }

const char *parity_word(uint8_t parity)
{
    switch (parity) {
    case 1: return "odd";
    case 2: return "even";
    case 4: return "space";
    default: return "none";
    }
}

const char *protocol_word(int16_t protocol)
{
    // The stored number is the index, so 3 gives "ZMODEM"; the range check turns 4 into an empty
    // value instead of a read past the table.
    constexpr const char *names[] = {"Kermit", "XMODEM", "YMODEM", "ZMODEM"};
    return protocol >= 0 && protocol <= 3 ? names[protocol] : "";
}

}  // namespace

bool write_settings(std::FILE *file, int open_port, const Dcb &line)
{
    const Settings &s = settings;
    LineWriter out(file);
    out.line("name=%s", s.name);
    out.line("hello=%s", on_off(s.hello));
    // The list ends at its first empty entry, so nothing behind a gap is written.
    for (int i = 0; i < phone_count && s.phone[i][0]; ++i)
        out.line("phone=%s", s.phone[i]);
    out.line("dialmax=%d", s.dialmax);
    out.line("dialwait=%d", s.dialwait);
    out.line("answerback=%s", s.answerback);
    out.line("login=%s", s.login);
    out.line("port=%s", open_port == 2 ? "2" : "1");
    out.line("baud=%ld", line.baud_rate);
    out.line("bits=%d", line.byte_size);
    out.line("parity=%s", parity_word(line.parity));
    out.line("stop=%s", line.stop_bits == 2 ? "2" : "1");
    out.line("flow=%s", s.flow == flow_xon_xoff ? "xon" : s.flow == flow_rts_cts ? "cts" : "none");
    out.line("backsp=%s", s.backsp == 8 ? "BS" : "DEL");
    out.line("echo=%s", on_off(s.echo));
    out.line("bell=%s", on_off(s.bell));
    out.line("wrap=%s", on_off(s.wrap));
    out.line("terminal=%s", s.terminal == 1 ? "VT100" : s.terminal == 2 ? "VT52" : "VT200");
    out.line("winpos=%d,%d", s.winpos_x, s.winpos_y);
    out.line("screen=%s", s.screen == 1 ? "inverse" : "normal");
    out.line("forecolor=%s", colour_name(colour_index_of_rgb(fg_colour)));
    out.line("backcolor=%s", colour_name(colour_index_of_rgb(bg_colour)));
    out.line("charset=%s", s.charset == 1 ? "IBM" : s.charset == 2 ? "ANSI" : "DEC");
    out.line("protocol=%s", protocol_word(s.protocol));
    out.line("blocksize=%d", s.blocksize);
    // Empty strings are written too, and the key number is the index plus one: fkey[0] becomes f1.
    for (int i = 0; i < fkey_count; ++i)
        out.line("f%d=%s", i + 1, s.fkey[i]);
    out.line("autostart=%s", s.autostart ? "on" : "off");
    out.line("kstream=%s", s.kstream == kstream_on ? "on" : s.kstream == kstream_off ? "off" : "auto");
    out.line("utf8=%s", on_off(s.utf8));
    out.line("colours=%s", s.colours == 1 ? "cell" : "window");
    // The stream's error flag stays set after a failed write, so one check covers the lines above.
    return !std::ferror(file);
}
