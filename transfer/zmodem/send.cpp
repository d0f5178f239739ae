// ZMODEM send: ZRQINIT, the receiver's ZRINIT, per file ZFILE, streamed data frames with
// ZRPOS recovery and ZEOF, then ZFIN and "OO"; batches from wildcards or list files.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dialog.h"
#include "serial/port.h"
#include "transfer/dialog_ids.h"
#include "transfer/file_lists.h"
#include "transfer/services.h"
#include "transfer/zmodem/port_line.h"
#include "transfer/zmodem/zmodem.h"

namespace zmodem {

namespace {

constexpr uint8_t NAK = 0x15;
constexpr int max_subpacket = 1024;
constexpr int min_subpacket = 32;
constexpr int command_tries = 11;
constexpr uint8_t text_conversion = 2;     // ZFILE's ZF0: the file is text (ZCNL)
constexpr int fallback_limit = 2;          // ZRQINIT repeats for a receiver that asks for YMODEM
constexpr size_t output_gather = 8192;     // subpackets go out in few large writes
constexpr size_t read_gather = 64 * 1024;  // and come from the file in fewer, larger reads

long modification_time(const std::string &path)
{
    using namespace std::chrono;
    std::error_code ec;
    auto when = std::filesystem::last_write_time(path, ec);
    if (ec)
        return 0;
    return long(duration_cast<seconds>(file_clock::to_sys(when).time_since_epoch()).count());
}

// The mode as a Unix sender announces it: a regular file with its permission bits. A receiver
// that applies it must not make every file executable.
unsigned announced_mode(const std::string &path)
{
    constexpr unsigned regular_file = 0100000;
    std::error_code ec;
    const auto perms = std::filesystem::status(path, ec).permissions();
    return regular_file | (ec ? 0644u : unsigned(perms & std::filesystem::perms::all));
}

// A text file as it goes on the line: every LF that does not end a CR LF already becomes CR LF.
// The copy is what is sent, so that the receiver's offsets are offsets into it. Closes `from`.
std::FILE *text_copy(std::FILE *from)
{
    std::FILE *to = std::tmpfile();
    bool ok = to != nullptr;
    for (int c, previous = 0; ok && (c = std::getc(from)) != EOF; previous = c) {
        if (c == '\n' && previous != '\r')
            ok = std::putc('\r', to) != EOF;
        ok = ok && std::putc(c, to) != EOF;
    }
    ok = ok && !std::ferror(from) && std::fflush(to) == 0;
    std::fclose(from);
    if (!ok) {
        if (to)
            std::fclose(to);
        return nullptr;
    }
    std::rewind(to);
    return to;
}

class Sender {
public:
    Sender(Window dlg, const char *name, bool wildcard, bool text)
        : line_(dlg, 10, 1, output_gather), link_(line_), dlg_(dlg), name_(name ? name : ""), wildcard_(wildcard),
          text_(text) {}
    ~Sender() { close_file(); }      // the file's buffer goes with the sender

    int16_t run();

private:
    void for_each_name(const std::function<bool(const std::string &)> &visit);
    bool send_batch();
    bool zs_waitstart();
    bool zs_getinit();
    int zs_sendfile(const std::string &path);
    int zs_senddata();
    int zs_sync(bool accept_any_ack);
    void zs_finish();
    bool zs_sendcmd(const char *text, int length);
    void show_progress();
    void close_file();
    int read_block();

    PortLine line_;
    ZmodemLink link_;
    LineMode mode_;
    Window dlg_;
    std::string name_;
    bool wildcard_;
    bool text_;                      // files go as text: CR LF line ends on the line
    Header hdr_{};

    int subpacket_ = 128;
    unsigned rx_buflen_ = 16384;
    bool want_crc32_ = true;
    int files_left_ = 0;
    long bytes_left_ = 0;
    int files_opened_ = 0, open_failures_ = 0;

    std::FILE *file_ = nullptr;
    std::vector<char> file_buffer_ = std::vector<char>(read_gather);   // outlives every file_
    long file_size_ = 0;
    uint32_t position_ = 0, last_sync_ = 0, ack_pos_ = 0;
    int same_sync_ = 0;
    uint8_t block_[max_subpacket];
    uint32_t block_offset_ = 0;
    int block_len_ = -1;             // -1: no block held
    bool reuse_ = false;
    int junk_ = 0;
    long frame_budget_ = 0;
    int last_percent_ = 0;
};

int16_t Sender::run()
{
    mode_.zm_linemode(1, line_);
    link_.line_speed = mode_.line_capacity();
    link_.rx_timeout = 600;
    for_each_name([&](const std::string &path) {
        std::error_code ec;
        auto size = std::filesystem::file_size(path, ec);
        if (!ec) {
            ++files_left_;
            bytes_left_ += long(size);
        }
        return true;
    });
    if (files_left_ == 0) {
        line_.cancel();
        mode_.zm_linemode(0, line_);
        char text[200];
        std::snprintf(text, sizeof text, "No Files Found Matching '%s'", name_.c_str());
        message_box(dlg_, text, "zput", mb_icon_exclamation);
        return 0;
    }
    try {
        link_.zshhdr(ZRQINIT, position_header(0));
        bool ok = send_batch();
        if (!ok)
            line_.cancel();
        mode_.zm_linemode(0, line_);
        return ok ? 1 : 0;
    } catch (const Abort &) {
        close_file();
        if (xfer_aborted == -1) {
            message_box(dlg_, "Carrier Lost!", "Zmodem", mb_icon_stop);
        } else {
            line_.message("Aborting...");
            line_.cancel();
        }
        mode_.zm_linemode(0, line_);
        return -1;
    } catch (const WriteFailed &) {
        close_file();
        mode_.zm_linemode(0, line_);
        return 0;
    }
}

void Sender::for_each_name(const std::function<bool(const std::string &)> &visit)
{
    const char *first = wildcard_ ? wc_getfirst(dlg_, name_.c_str()) : fl_getfirst(dlg_, name_.c_str());
    if (!first)
        return;
    char next[file_name_buffer];
    std::string name = first;
    while (visit(name)) {
        if (!(wildcard_ ? wc_getnext(next) : fl_getnext(next)))
            return;
        name = next;
    }
}

void Sender::close_file()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

bool Sender::send_batch()
{
    bool failed = false;
    for_each_name([&](const std::string &path) {
        file_ = std::fopen(path.c_str(), "rb");
        if (file_)
            std::setvbuf(file_, file_buffer_.data(), _IOFBF, file_buffer_.size());
        if (file_ && text_)
            file_ = text_copy(file_);
        if (!file_) {
            ++open_failures_;
            return true;
        }
        ++files_opened_;
        block_len_ = -1;
        reuse_ = false;
        last_percent_ = 0;
        file_size_ = 0;
        int r = zs_sendfile(path);
        close_file();
        if (r == -1) {
            failed = true;
            return false;
        }
        if (r == ZSKIP)
            line_.message("File skipped!");
        return true;
    });
    if (failed)
        return false;
    if (files_opened_ == 0) {
        line_.message("Unable to open any requested files!");
        if (!zs_waitstart())
            line_.cancel();
        if (link_.peer_speaks_zmodem) {
            const char command[] = "echo \"sz: Can't open any requested files\"";
            if (!zs_sendcmd(command, int(sizeof command)))
                line_.cancel();
        } else {
            line_.cancel();
        }
        return true;
    }
    if (link_.peer_speaks_zmodem)
        zs_finish();
    return true;
}

bool Sender::zs_waitstart()
{
    int last = 0;
    int fallback_requests = 0;
    for (;;) {
        int c = line_.read(800);
        switch (c) {
        case ZPAD:
            return zs_getinit();
        case TIMEOUT:
            line_.message("Timeout on pathname");
            return false;
        case 'G':
        case 'C':
        case NAK:
            // A receiver that gave up waiting for ZMODEM asks for YMODEM or XMODEM instead; it
            // may still take the ZMODEM start again, and if not the upload cannot go on.
            if (++fallback_requests > fallback_limit) {
                line_.message("Receiver asks for XMODEM/YMODEM, not ZMODEM");
                return false;
            }
            line_.message("Receiver asks for XMODEM/YMODEM: starting ZMODEM again");
            link_.zshhdr(ZRQINIT, position_header(0));
            break;
        case CAN: {
            int d = line_.read(20);
            if (d == CAN && last == CAN)
                return false;
            last = d;
            break;
        }
        default:
            last = c;
            break;
        }
    }
}

bool Sender::zs_getinit()
{
    for (int i = 0; i < 10; ++i) {
        int t = link_.zgethdr(hdr_);
        switch (t) {
        case ZRINIT: {
            uint8_t flags = hdr_[ZF0];
            link_.crc32_wanted = want_crc32_ && (flags & CANFC32);
            link_.escape_all = link_.escape_all || (flags & ESCCTL);
            rx_buflen_ = hdr_[0] | unsigned(hdr_[1]) << 8;
            long speed = link_.line_speed;
            if (speed > 300)
                subpacket_ = 256;
            if (speed > 1200)
                subpacket_ = 512;
            if (speed > 2400)
                subpacket_ = max_subpacket;
            if (rx_buflen_ != 0 && rx_buflen_ < unsigned(subpacket_))
                subpacket_ = int(rx_buflen_);
            return true;
        }
        case ZCHALLENGE:
            link_.zshhdr(ZACK, position_header(link_.rx_pos));
            break;
        case ZCOMMAND:
            link_.zshhdr(ZRQINIT, position_header(0));
            break;
        case ZCAN:
        case TIMEOUT:
            return false;
        case ZRQINIT:
            if (hdr_[ZF0] == ZCOMMAND)
                break;
            [[fallthrough]];
        default:
            link_.zshhdr(ZNAK, position_header(0));
            break;
        }
    }
    return false;
}

int Sender::zs_sendfile(const std::string &path)
{
    if (!link_.peer_speaks_zmodem && !zs_waitstart())
        return -1;

    // File header: the last path component as it is, then size, time, mode, serial number and
    // what is left of the batch.
    uint8_t text[max_subpacket] = {};
    size_t cut = path.find_last_of(":\\/");
    std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
    base.resize(std::min(base.size(), size_t(max_subpacket / 2)));
    std::memcpy(text, base.data(), base.size());
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    char info[120] = "";
    if (!ec) {
        file_size_ = long(size);
        std::snprintf(info, sizeof info, "%lu %lo %o 0 %d %ld", static_cast<unsigned long>(size),
                      static_cast<unsigned long>(modification_time(path)), announced_mode(path), files_left_,
                      bytes_left_);
    }
    std::memcpy(text + base.size() + 1, info, std::strlen(info));
    int length = int(base.size() + 1 + std::strlen(info) + 1);
    if (length > 125)
        length = max_subpacket;

    if (dlg_ && is_window_visible(dlg_)) {
        xfer_show_name(dlg_, path.c_str());
        set_dlg_item_text(dlg_, id_byte_count, "");
        xfer_progress_start(dlg_);
    }
    line_.clear_message();
    bytes_left_ -= file_size_;
    if (--files_left_ <= 0 || bytes_left_ < 0)
        bytes_left_ = 0;

    for (;;) {
        link_.zsbhdr(ZFILE, {0, 0, 0, text_ ? text_conversion : uint8_t(0)});
        link_.zsdata(text, length, ZCRCW);
        for (bool resend = false; !resend;) {
            switch (link_.zgethdr(hdr_)) {
            case ZRINIT:
                // Our own ZFILE echoed or a late ZRINIT: wait for the real answer or send again.
                for (;;) {
                    int c = line_.read(50);
                    if (c == ZPAD)
                        break;
                    if (c == 0 || c == TIMEOUT) {
                        resend = true;
                        break;
                    }
                }
                break;
            case ZSKIP:
                close_file();
                return ZSKIP;
            case ZABORT:
            case ZFIN:
            case ZCAN:
            case TIMEOUT:
                return -1;
            case ZRPOS:
                position_ = ack_pos_ = link_.rx_pos;
                last_sync_ = position_ - 1;
                reuse_ = false;
                std::fseek(file_, long(position_), SEEK_SET);
                return zs_senddata();
            default:
                resend = true;
                break;
            }
        }
    }
}

int Sender::read_block()
{
    if (!reuse_) {
        block_offset_ = position_;
        block_len_ = int(std::fread(block_, 1, size_t(subpacket_), file_));
    }
    reuse_ = false;
    return block_len_;
}

void Sender::show_progress()
{
    if (!dlg_ || !is_window_visible(dlg_))
        return;
    xfer_show_count(dlg_, long(position_));
    if (file_size_ <= 0)
        return;
    int percent = int(std::min<long>(100, long(position_) * 100 / file_size_));
    if (percent != last_percent_) {
        last_percent_ = percent;
        xfer_progress(dlg_, long(position_), file_size_);
    }
}

int Sender::zs_senddata()
{
    ack_pos_ = 0;
    junk_ = 0;
    same_sync_ = 0;
    enum class Step { frame, subpacket, reply, end_of_file } step = Step::frame;
    int reply = 0;
    for (;;) {
        switch (step) {
        case Step::frame:
            frame_budget_ = long(rx_buflen_);
            link_.zsbhdr(ZDATA, position_header(position_));
            step = Step::subpacket;
            break;

        case Step::subpacket: {
            int length = read_block();
            uint8_t end;
            if (length < subpacket_)
                end = ZCRCE;
            else if (junk_ > 3 || position_ == last_sync_ || (rx_buflen_ != 0 && (frame_budget_ -= length) <= 0))
                end = ZCRCW;
            else
                end = ZCRCG;
            link_.zsdata(block_, length, end);
            position_ += uint32_t(length);
            show_progress();
            if (end == ZCRCW) {
                junk_ = 0;
                reply = zs_sync(false);
                step = Step::reply;
                break;
            }
            // The receiver may talk while we stream: an XOFF, a ZRPOS after an error, or noise.
            bool interrupted = false;
            const bool look = line_.wrote_since_look();
            while (look && !interrupted && line_.pending() > 0) {
                int c = line_.read(1);
                if (c == XOFF || c == (XOFF | 0x80)) {
                    line_.read(100);
                    ++junk_;
                } else if (c == CAN || c == ZPAD) {
                    int r = zs_sync(true);
                    if (r != ZACK) {
                        link_.zsdata(block_, 0, ZCRCE);
                        reply = r;
                        interrupted = true;
                    }
                } else {
                    ++junk_;
                }
            }
            if (interrupted) {
                step = Step::reply;
                break;
            }
            line_.check_abort();
            step = length >= subpacket_ ? Step::subpacket : Step::end_of_file;
            break;
        }

        case Step::reply:
            if (reply == ZACK || reply == ZRPOS) {
                bool again = false;
                while (!again && line_.pending() > 0) {
                    int c = line_.read(1);
                    if (c == XOFF || c == (XOFF | 0x80)) {
                        line_.read(100);
                    } else if (c == CAN || c == ZPAD) {
                        reply = zs_sync(true);
                        again = true;
                    }
                }
                if (!again)
                    step = Step::frame;
                break;
            }
            if (reply == ZRINIT)
                return 0;
            close_file();
            return reply == ZSKIP ? ZSKIP : -1;

        case Step::end_of_file: {
            link_.zsbhdr(ZEOF, position_header(position_));
            int r = zs_sync(false);
            if (r == ZACK)
                break;
            if (r == ZRPOS) {
                step = Step::frame;
                break;
            }
            if (r == ZRINIT)
                return 0;
            close_file();
            return r == ZSKIP ? ZSKIP : -1;
        }
        }
    }
}

int Sender::zs_sync(bool accept_any_ack)
{
    for (;;) {
        int t = link_.zgethdr(hdr_);
        switch (t) {
        case ZCAN:
        case ZABORT:
        case ZFIN:
        case TIMEOUT:
            return -1;
        case ZRPOS: {
            uint32_t asked = link_.rx_pos;
            if (block_len_ >= 0 && block_offset_ == asked) {
                reuse_ = true;
            } else {
                // A block kept for an earlier ZRPOS must not go out at this offset.
                reuse_ = false;
                std::clearerr(file_);
                std::fseek(file_, long(asked), SEEK_SET);
            }
            position_ = ack_pos_ = asked;
            if (asked == last_sync_ && ++same_sync_ > 4 && subpacket_ > min_subpacket)
                subpacket_ /= 2;
            last_sync_ = asked;
            return ZRPOS;
        }
        case ZACK:
            ack_pos_ = link_.rx_pos;
            if (accept_any_ack || link_.rx_pos == position_)
                return ZACK;
            break;
        case ZRINIT:
        case ZSKIP:
            close_file();
            return t;
        default:
            link_.zsbhdr(ZNAK, position_header(position_));
            break;
        }
    }
}

void Sender::zs_finish()
{
    for (;;) {
        link_.zshhdr(ZFIN, position_header(0));
        int t = link_.zgethdr(hdr_);
        if (t == ZFIN) {
            line_.write(reinterpret_cast<const uint8_t *>("OO"), 2);
            line_.flush_output();
            return;
        }
        if (t == ZCAN || t == TIMEOUT)
            return;
    }
}

bool Sender::zs_sendcmd(const char *text, int length)
{
    // Any number that tells this run apart will do; its top byte is ZF0 and must stay 0.
    const uint32_t number = get_tick_count() & 0x00FFFFFF;
    int errors = 0;
    for (;;) {
        link_.zsbhdr(ZCOMMAND, position_header(number));
        link_.zsdata(reinterpret_cast<const uint8_t *>(text), length, ZCRCW);
        link_.rx_timeout = 100;
        for (bool resend = false; !resend;) {
            switch (link_.zgethdr(hdr_)) {
            case ZRQINIT:
            case ZRINIT:
                break;
            case ZCOMPL:
                zs_finish();
                return true;
            case ERROR:
            case TIMEOUT:
                if (++errors > command_tries)
                    return false;
                resend = true;
                break;
            case ZSKIP:
            case ZABORT:
            case ZFIN:
            case ZRPOS:
            case ZCAN:
                return false;
            default:
                if (++errors > 20)
                    return false;
                resend = true;
                break;
            }
        }
    }
}

}  // namespace
}  // namespace zmodem

int16_t zput(Window dialog, const char *name, int wildcard, int text)
{
    return zmodem::Sender(dialog, name, wildcard != 0, text != 0).run();
}
