// A stand-in serial line and printer: replies and printed text are recorded for the caller.
#include "tools/orx-screen/host.h"

#include "terminal/host.h"

namespace {

class RecordingHost final : public TerminalHost {
public:
    std::string replies;
    std::vector<std::string> printed;
    bool printer_available = true;

    bool line_open() const override { return true; }
    void reply(const char *text) override { replies += text; }
    void reply_byte(uint8_t byte) override { replies += char(byte); }

    // Caret notation as the real line sends it, without the pacing.
    void reply_paced(const char *text) override
    {
        for (size_t i = 0; text[i]; ++i) {
            if (text[i] != '^') {
                reply_byte(uint8_t(text[i]));
                continue;
            }
            char c = text[i + 1];
            if (!c) break;
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            if (c >= 0x40 && c <= 0x5F) reply_byte(uint8_t(c & 0x1F));
            ++i;
        }
    }

    bool printer_open(Window) override
    {
        if (!printer_available) return false;
        column = line = 0;
        printed.push_back("open");
        return true;
    }

    void printer_text(const uint8_t *chars, int count) override
    {
        printed.push_back("text " + std::to_string(line) + "," + std::to_string(column) + " '" +
                          std::string(reinterpret_cast<const char *>(chars), size_t(count)) + "'");
        column += count;
        if (column < width) return;
        column = 0;
        if (line < length) {
            ++line;
            return;
        }
        new_page();
    }

    void printer_end() override { printed.push_back("end"); }
    int printer_column() const override { return column; }
    void set_printer_column(int c) override { column = c; }
    int page_width() const override { return width; }
    void printer_line_feed() override
    {
        if (++line > length) new_page();
    }

private:
    static constexpr int width = 80, length = 60;
    int column = 0, line = 0;

    void new_page()
    {
        printed.push_back("page");
        line = column = 0;
    }
};

RecordingHost recorder;

}  // namespace

namespace host {
std::string &replies() { return recorder.replies; }
std::vector<std::string> &printed() { return recorder.printed; }
void set_printer_available(bool yes) { recorder.printer_available = yes; }
void clear()
{
    recorder.replies.clear();
    recorder.printed.clear();
    recorder.printer_available = true;
    set_terminal_host(&recorder);
}
}  // namespace host
