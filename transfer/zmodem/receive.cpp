// ZMODEM receive: ZRINIT, file headers, the overwrite question, data to disk with optional
// line-end conversion, ZEOF, and the closing ZFIN / "OO" exchange.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/dialog.h"
#include "serial/port.h"
#include "shell/wait.h"
#include "transfer/file_lists.h"
#include "transfer/services.h"
#include "transfer/zmodem/port_line.h"
#include "transfer/zmodem/zmodem.h"

namespace zmodem {

namespace {

constexpr uint8_t receiver_flags = CANFDX | CANOVIO | CANBRK | CANFC32;
constexpr int retry_budget = 20;
constexpr int id_percent_label = 2105;
constexpr long flush_interval = 64 * 1024;

// Commands from the far end are never run; the answer says so.
int sys2(const char *) { return 1; }

void set_modification_time(const std::string &path, long seconds)
{
    using namespace std::chrono;
    std::error_code ec;
    auto when = file_clock::from_sys(system_clock::time_point(std::chrono::seconds(seconds)));
    std::filesystem::last_write_time(path, when, ec);
}

class Receiver {
public:
    Receiver(Window dlg, const char *directory, bool text)
        : line_(dlg, 3, 255), link_(line_), dlg_(dlg), directory_(directory ? directory : ""),
          text_requested_(text) {}

    int16_t run();

private:
    bool receive();
    int zr_init();
    int zcommand();
    bool zr_header();
    int rzfile();
    void putsec(const uint8_t *buf, int count);
    bool close_file();
    void drop_file();
    void send_attention();
    void ackbibi();
    void answer(int type, uint32_t pos) { link_.zshhdr(type, position_header(pos)); }

    PortLine line_;
    ZmodemLink link_;
    LineMode mode_;
    Window dlg_;
    std::string directory_;
    bool text_requested_;
    int answer_type_ = ZRINIT;
    std::string attention_;
    uint8_t conversion_ = 0, management_ = 0;
    Header hdr_{};
    uint8_t buf_[1025] = {};

    std::FILE *file_ = nullptr;
    std::string path_;
    bool binary_ = true;
    bool end_of_text_ = false;
    long announced_ = 0;
    long modified_ = 0;
    long received_ = 0, written_ = 0, subpackets_ = 0;
    long flushed_at_ = 0;
    int last_percent_ = 0;
};

int16_t Receiver::run()
{
    mode_.zm_linemode(1, line_);
    link_.line_speed = mode_.line_speed();
    link_.rx_timeout = 100;
    // Up to 9600 bps a poll takes at most 255 bytes; faster lines and ptys are read in big gulps,
    // whatever speed the settings name for a line that has none.
    if (link_.line_speed > 9600 || comm_is_fast(comm_id))
        line_.set_chunk(PortLine::max_chunk);
    try {
        bool ok = receive();
        if (!ok)
            line_.cancel();
        mode_.zm_linemode(0, line_);
        return ok ? 1 : 0;
    } catch (const Abort &) {
        if (xfer_aborted == -1) {
            message_box(dlg_, "Carrier Lost!", "Zmodem", mb_icon_stop);
        } else {
            line_.message("Aborting...");
            line_.cancel();
        }
        drop_file();                // the partial file stays
        mode_.zm_linemode(0, line_);
        return -1;
    } catch (const WriteFailed &) {
        drop_file();
        mode_.zm_linemode(0, line_);
        return 0;
    }
}

bool Receiver::receive()
{
    int r = zr_init();
    while (r == ZFILE) {
        r = rzfile();
        if (r != ZEOF && r != ZSKIP)
            break;
        r = zr_init();
    }
    drop_file();
    return r == ZCOMPL;
}

int Receiver::zr_init()
{
    for (int attempt = 0; attempt < (link_.peer_speaks_zmodem ? 15 : 5); ++attempt) {
        Header init{0, 0, 0, uint8_t(receiver_flags | (link_.escape_all ? ESCCTL : 0))};
        link_.zshhdr(answer_type_, init);
        if (answer_type_ == ZSKIP)
            answer_type_ = ZRINIT;
        for (bool same_attempt = true; same_attempt;) {
            line_.check_abort();
            int r;
            switch (link_.zgethdr(hdr_)) {
            case ZSINIT:
                link_.escape_all = hdr_[ZF0] & ESCCTL;
                r = link_.zrdata(buf_, 32);
                if (r == GOTCRCW) {
                    attention_.assign(reinterpret_cast<char *>(buf_), strnlen(reinterpret_cast<char *>(buf_), size_t(link_.rx_count)));
                    answer(ZACK, 1);
                } else {
                    answer(ZNAK, 0);
                }
                break;
            case ZFILE:
                conversion_ = hdr_[ZF0];
                management_ = hdr_[ZF1];
                answer_type_ = ZRINIT;
                r = link_.zrdata(buf_, 1024);
                mode_.zm_linemode(3, line_);
                if (r == GOTCRCW) {
                    buf_[link_.rx_count] = 0;
                    return ZFILE;
                }
                answer(ZNAK, 0);
                break;
            case ZFIN:
                ackbibi();
                return ZCOMPL;
            case ZCOMPL:
                break;
            case ZCAN:
                return ERROR;
            case ZFREECNT:
                answer(ZACK, 0xFFFFFFFF);     // no limit on free space
                break;
            case ZCOMMAND:
                if (zcommand() == ZCOMPL)
                    return ZCOMPL;
                break;
            default:
                same_attempt = false;
                break;
            }
        }
    }
    return 0;
}

int Receiver::zcommand()
{
    if (link_.zrdata(buf_, 1024) != GOTCRCW) {
        answer(ZNAK, 0);
        return ZNAK;
    }
    buf_[link_.rx_count] = 0;
    int status = (hdr_[ZF0] & 1) ? 0 : sys2(reinterpret_cast<char *>(buf_));
    xfer_flush();
    line_.discard();
    for (int sent = 1;; ++sent) {
        answer(ZCOMPL, uint32_t(status));
        if (link_.zgethdr(hdr_) == ZFIN || sent >= 20)
            break;
    }
    ackbibi();
    return ZCOMPL;
}

bool Receiver::zr_header()
{
    binary_ = !text_requested_;
    bool append = false;
    if (conversion_ == 2)
        binary_ = false;
    else if (conversion_ == 1)
        binary_ = true;
    else if (management_ == 3)
        append = true;

    const char *announced = reinterpret_cast<const char *>(buf_);
    const char *info = announced + std::strlen(announced) + 1;
    if (info > reinterpret_cast<const char *>(buf_) + link_.rx_count)
        info = "";
    const char *bracket = std::strrchr(announced, ']');
    std::string name = received_file_name(bracket ? bracket + 1 : announced);
    if (name.empty()) {
        char text[1100];
        std::snprintf(text, sizeof text, "fopen failed: %s", announced);
        line_.message(text);
        return false;
    }
    char short_name[file_name_buffer] = {};
    std::strncpy(short_name, name.c_str(), sizeof short_name - 1);
    short_file_name(short_name);
    for (char *p = short_name; *p; ++p)
        *p = char(std::toupper(static_cast<unsigned char>(*p)));

    announced_ = modified_ = 0;
    if (*info) {
        long length = 0, time = 0;
        unsigned file_mode = 0;
        std::sscanf(info, "%ld%lo%o", &length, &time, &file_mode);
        announced_ = length;
        modified_ = time;
    } else {
        size_t n = std::strlen(short_name);
        if (n > 0 && short_name[n - 1] == '.')
            short_name[n - 1] = 0;
    }

    if (directory_.empty())
        path_ = short_name;
    else if (directory_.back() == '/' || directory_.back() == '\\')
        path_ = directory_ + short_name;
    else
        path_ = directory_ + "/" + short_name;

    std::error_code ec;
    if ((management_ & 0x1F) != 4 && std::filesystem::exists(path_, ec) &&
        message_box(dlg_, "OK to Overwrite Existing File?", "Zmodem", mb_yes_no | mb_icon_question) != id_yes)
        return false;

    file_ = std::fopen(path_.c_str(), append ? "ab" : "wb");
    if (!file_) {
        char text[1100];
        std::snprintf(text, sizeof text, "fopen failed: %s", path_.c_str());
        line_.message(text);
        return false;
    }
    std::setvbuf(file_, nullptr, _IOFBF, flush_interval);   // one system write per flush

    if (dlg_ && is_window_visible(dlg_)) {
        xfer_show_name(dlg_, path_.c_str());
        xfer_show_count(dlg_, 0);
        bool known = announced_ > 0;
        show_dlg_item(dlg_, id_percent_label, known);
        show_dlg_item(dlg_, id_progress_bar, known);
        if (known)
            xfer_progress_start(dlg_);
    }
    line_.clear_message();
    received_ = written_ = subpackets_ = flushed_at_ = 0;
    last_percent_ = 0;
    line_.set_packet(0);
    return true;
}

int Receiver::rzfile()
{
    end_of_text_ = false;
    if (!zr_header()) {
        answer_type_ = ZSKIP;      // sent with the next ZRINIT: the sender skips the file
        return ZSKIP;
    }
    int budget = retry_budget;
    uint32_t offset = 0;
    enum class Step { ask, header, data } step = Step::ask;
    for (;;) {
        switch (step) {
        case Step::ask:
            answer(ZRPOS, offset);
            step = Step::header;
            break;
        case Step::header:
            line_.check_abort();
            switch (link_.zgethdr(hdr_)) {
            case TIMEOUT:
            case ZNAK:
                if (--budget < 0)
                    return ERROR;
                link_.zrdata(buf_, 1024);
                step = Step::ask;
                break;
            case ZFILE:
                link_.zrdata(buf_, 1024);
                step = Step::ask;
                break;
            case ERROR:
                if (--budget < 0)
                    return ERROR;
                send_attention();
                step = Step::ask;
                break;
            case ZSKIP:
                close_file();
                return ZSKIP;
            case ZDATA:
                if (link_.rx_pos == offset) {
                    step = Step::data;
                    break;
                }
                if (--budget < 0)
                    return ERROR;
                send_attention();
                step = Step::ask;
                break;
            case ZEOF:
                if (link_.rx_pos != offset)
                    break;            // not all data arrived: wait for the next header
                if (!close_file()) {
                    answer_type_ = ZFERR;
                    return ERROR;
                }
                return ZEOF;
            default:
                return ERROR;
            }
            break;
        case Step::data: {
            line_.check_abort();
            int r = link_.zrdata(buf_, 1024);
            switch (r) {
            case ZCAN:
                return ERROR;
            case ERROR:
                if (--budget < 0)
                    return ERROR;
                send_attention();
                step = Step::ask;
                break;
            case TIMEOUT:
                if (--budget < 0)
                    return ERROR;
                step = Step::ask;
                break;
            case GOTCRCW: case GOTCRCQ: case GOTCRCG: case GOTCRCE:
                budget = retry_budget;
                putsec(buf_, link_.rx_count);
                offset += uint32_t(link_.rx_count);
                if (r == GOTCRCW || r == GOTCRCQ)
                    answer(ZACK, offset);
                if (r == GOTCRCW)
                    put_port(XON);
                if (r == GOTCRCW || r == GOTCRCE)
                    step = Step::header;
                break;
            default:
                step = Step::header;
                break;
            }
            break;
        }
        }
    }
}

void Receiver::putsec(const uint8_t *buf, int count)
{
    if (count == 0)
        return;
    received_ += count;
    if (binary_) {
        if (std::fwrite(buf, 1, size_t(count), file_) != size_t(count)) {
            line_.message("Error on fwrite()");
            return;
        }
        written_ += count;
    } else {
        if (end_of_text_)
            return;
        for (int i = 0; i < count; ++i) {
            uint8_t c = buf[i];
            if (c == CR)
                continue;
            if (c == 0x1A) {             // Ctrl-Z ends a text file; the rest is padding
                std::fflush(file_);
                end_of_text_ = true;
                return;
            }
            if (c == LF) {
                std::fputc(CR, file_);
                ++written_;
            }
            std::fputc(c, file_);
            ++written_;
        }
    }
    // Handing every 1 KB to the system on its own costs more than the line on fast links.
    if (written_ - flushed_at_ >= flush_interval) {
        std::fflush(file_);
        flushed_at_ = written_;
    }
    line_.set_packet(++subpackets_);
    if (!dlg_ || !is_window_visible(dlg_))
        return;
    xfer_show_count(dlg_, written_);
    if (announced_ > 0) {
        long percent = received_ * 100 / announced_;
        percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
        if (percent != last_percent_) {
            last_percent_ = int(percent);
            xfer_progress(dlg_, received_, announced_);
        }
    }
    line_.packet_done(subpackets_);
}

bool Receiver::close_file()
{
    if (!file_)
        return true;
    int failed = std::fclose(file_);
    file_ = nullptr;
    if (failed) {
        line_.message("file close ERROR");
        return false;
    }
    if (modified_ != 0)
        set_modification_time(path_, modified_);
    return true;
}

// Closes a file left open by a failure or an abort; what was written stays.
void Receiver::drop_file()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

void Receiver::send_attention()
{
    for (unsigned char c : attention_) {
        if (c == 0xDD)
            comm_break();
        else if (c == 0xDE)
            pump_wait(4);
        else
            put_port(c);
    }
}

void Receiver::ackbibi()
{
    line_.set_chunk(1);              // what follows "OO" belongs to the terminal
    try {
        for (int i = 0; i < 3; ++i) {
            xfer_flush();
            line_.discard();
            answer(ZFIN, 0);
            if (line_.read(100) == 'O') {
                line_.read(1);
                return;
            }
        }
    } catch (const Abort &) {
        if (xfer_aborted != -1)
            throw;
        // A sender that hangs up once the batch is over has finished it.
    }
}

}  // namespace
}  // namespace zmodem

int16_t zrecv(Window dialog, const char *directory, int text)
{
    return zmodem::Receiver(dialog, directory, text != 0).run();
}
