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

#include "transfer/file_lists.h"
#include "transfer/zmodem/engine.h"
#include "transfer/zmodem/frame_line.h"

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
    Sender(transfer::Line &line, transfer::Report &report, const SendOptions &options)
        : line_(line, report, 10, 1, output_gather), link_(line_), report_(report), owner_(options.owner),
          name_(options.name), wildcard_(options.wildcard), text_(options.text) {}
    ~Sender() { close_file(); }      // the file's buffer goes with the sender

    transfer::Result run();

private:
    void for_each_name(const std::function<bool(const std::string &)> &visit);
    bool send_batch();
    bool zs_waitstart();
    bool zs_getinit();
    int zs_sendfile(const std::string &path);
    int zs_senddata();
    // zs_senddata's steps: a data header, a subpacket, a reply to weigh, replies waiting to be
    // read, ZEOF, or the file has ended one of three ways.
    enum class Step { frame, subpacket, reply, drain, end_of_file, done, skipped, failed };
    Step send_subpacket(int &reply);
    uint8_t subpacket_end(int length);
    Step after_reply(int reply, bool after_end_of_file) const;
    Step drain_replies(int &reply);
    int zs_sync(bool accept_any_ack);
    void zs_finish();
    bool zs_sendcmd(const char *text, int length);
    void show_progress();
    void close_file();
    int read_block();

    FrameLine line_;
    ZmodemLink link_;
    transfer::Report &report_;
    Window owner_;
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

transfer::Result Sender::run()
{
    line_.transfer_state(true);
    link_.line_speed = line_.line().capacity();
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
        line_.transfer_state(false);
        char text[200];
        std::snprintf(text, sizeof text, "No Files Found Matching '%s'", name_.c_str());
        report_.failure("zput", text, transfer::Severity::warning);
        return transfer::Result::failed;
    }
    try {
        link_.zshhdr(ZRQINIT, position_header(0));
        bool ok = send_batch();
        if (!ok)
            line_.cancel();
        line_.transfer_state(false);
        return ok ? transfer::Result::ok : transfer::Result::failed;
    } catch (const Abort &) {
        close_file();
        if (line_.carrier_lost()) {
            report_.failure("Zmodem", "Carrier Lost!", transfer::Severity::stop);
        } else {
            line_.message("Aborting...");
            line_.cancel();
        }
        line_.transfer_state(false);
        return transfer::Result::aborted;
    } catch (const WriteFailed &) {
        close_file();
        line_.transfer_state(false);
        return transfer::Result::failed;
    }
}

void Sender::for_each_name(const std::function<bool(const std::string &)> &visit)
{
    const char *first = wildcard_ ? wc_getfirst(owner_, name_.c_str()) : fl_getfirst(owner_, name_.c_str());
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

    line_.file_started(path.c_str(), file_size_);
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
    // The bar moves with each percent; the count with every subpacket.
    if (file_size_ > 0) {
        const int percent = int(std::min<long>(100, long(position_) * 100 / file_size_));
        if (percent != last_percent_) {
            last_percent_ = percent;
            report_.progress(long(position_), file_size_);
            return;
        }
    }
    report_.progress(long(position_), 0);
}

int Sender::zs_senddata()
{
    ack_pos_ = 0;
    junk_ = 0;
    same_sync_ = 0;
    int reply = 0;
    for (Step step = Step::frame;;) {
        switch (step) {
        case Step::frame:
            frame_budget_ = long(rx_buflen_);
            link_.zsbhdr(ZDATA, position_header(position_));
            step = Step::subpacket;
            break;
        case Step::subpacket:
            step = send_subpacket(reply);
            break;
        case Step::reply:
            step = after_reply(reply, false);
            break;
        case Step::drain:
            step = drain_replies(reply);
            break;
        case Step::end_of_file:
            link_.zsbhdr(ZEOF, position_header(position_));
            reply = zs_sync(false);
            step = after_reply(reply, true);
            break;
        case Step::done:
            return 0;
        case Step::skipped:
            close_file();
            return ZSKIP;
        case Step::failed:
            close_file();
            return -1;
        }
    }
}

// One subpacket of the file from the position; while the frame streams on, what the receiver
// said meanwhile is read: an XOFF, a ZRPOS after an error, or noise.
Sender::Step Sender::send_subpacket(int &reply)
{
    const int length = read_block();
    const uint8_t end = subpacket_end(length);
    link_.zsdata(block_, length, end);
    position_ += uint32_t(length);
    show_progress();
    if (end == ZCRCW) {
        junk_ = 0;
        reply = zs_sync(false);
        return Step::reply;
    }
    const bool look = line_.wrote_since_look();
    while (look && line_.pending() > 0) {
        int c = line_.read(1);
        if (c == XOFF || c == (XOFF | 0x80)) {
            line_.read(100);
            ++junk_;
        } else if (c == CAN || c == ZPAD) {
            int r = zs_sync(true);
            if (r != ZACK) {
                link_.zsdata(block_, 0, ZCRCE);
                reply = r;
                return Step::reply;
            }
        } else {
            ++junk_;
        }
    }
    line_.check_abort();
    return length >= subpacket_ ? Step::subpacket : Step::end_of_file;
}

// The last subpacket ends the frame (ZCRCE); noise, a repeated ZRPOS and a full receiver buffer
// make the sender wait for a ZACK (ZCRCW); otherwise the frame streams on (ZCRCG).
uint8_t Sender::subpacket_end(int length)
{
    if (length < subpacket_)
        return ZCRCE;
    if (junk_ > 3 || position_ == last_sync_)
        return ZCRCW;
    if (rx_buflen_ != 0 && (frame_budget_ -= length) <= 0)
        return ZCRCW;
    return ZCRCG;
}

// A reply while the data went out or after ZEOF; unlisted replies fail the file.
Sender::Step Sender::after_reply(int reply, bool after_end_of_file) const
{
    struct Row {
        int reply;
        Step during_data, after_end_of_file;
    };
    static constexpr Row rows[] = {
        {ZACK, Step::drain, Step::end_of_file},       // after ZEOF: not yet all there, ZEOF again
        {ZRPOS, Step::drain, Step::frame},            // data again from where the receiver asks
        {ZRINIT, Step::done, Step::done},             // the receiver has the whole file
        {ZSKIP, Step::skipped, Step::skipped},
    };
    for (const Row &r : rows)
        if (r.reply == reply)
            return after_end_of_file ? r.after_end_of_file : r.during_data;
    return Step::failed;
}

// Replies that came in with a ZACK or ZRPOS are weighed before the next frame starts.
Sender::Step Sender::drain_replies(int &reply)
{
    while (line_.pending() > 0) {
        int c = line_.read(1);
        if (c == XOFF || c == (XOFF | 0x80)) {
            line_.read(100);
        } else if (c == CAN || c == ZPAD) {
            reply = zs_sync(true);
            return Step::reply;
        }
    }
    return Step::frame;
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
    try {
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
    } catch (const Abort &) {
        // Every file was acknowledged: a receiver that hangs up now, as one that stays silent,
        // has finished the batch.
        if (!line_.carrier_lost())
            throw;
    }
}

bool Sender::zs_sendcmd(const char *text, int length)
{
    // Any number that tells this run apart will do; its top byte is ZF0 and must stay 0.
    const uint32_t number = line_.line().now_ms() & 0x00FFFFFF;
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

transfer::Result send_files(transfer::Line &line, transfer::Report &report, const SendOptions &options)
{
    return Sender(line, report, options).run();
}

}  // namespace zmodem
