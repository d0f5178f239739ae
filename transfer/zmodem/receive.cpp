// ZMODEM receive: ZRINIT, file headers, the overwrite question, data to disk with optional
// line-end conversion, ZEOF, and the closing ZFIN / "OO" exchange.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog.h"
#include "serial/port.h"
#include "shell/wait.h"
#include "transfer/dialog_ids.h"
#include "transfer/file_lists.h"
#include "transfer/received_file.h"
#include "transfer/services.h"
#include "transfer/zmodem/port_line.h"
#include "transfer/zmodem/zmodem.h"

namespace zmodem {

namespace {

constexpr uint8_t receiver_flags = CANFDX | CANOVIO | CANBRK | CANFC32;
constexpr int retry_budget = 20;
constexpr long flush_interval = 64 * 1024;

// How long the closing exchange waits for the sender's "OO": a second beyond what our ZFIN and
// the "OO" take on the line, as a sender answers at once. sz throws away unsent output as it
// exits, so on a pty the "OO" is often lost, and each of the three tries waits this long.
int oo_wait_tenths(long bits_per_second)
{
    constexpr long exchange_bits = (20 + 2) * 10;       // hex ZFIN and "OO", ten bits a byte
    const long bps = std::max(bits_per_second, 300L);
    return int(10 + (exchange_bits * 10 + bps - 1) / bps);
}

// Commands from the far end are never run; the answer says so.
int sys2(const char *) { return 1; }

class Receiver {
public:
    Receiver(Window dlg, const char *directory, bool text)
        : line_(dlg, 3, 255), link_(line_), dlg_(dlg), directory_(directory ? directory : ""),
          text_requested_(text) {}

    ~Receiver() { drop_file(); }    // the file's buffer goes with the receiver

    int16_t run();

private:
    bool receive();
    int zr_init();
    int zcommand();
    bool zr_header();
    bool open_file(const std::string &name, bool append);
    int rzfile();
    bool putsec(const uint8_t *buf, int count);
    bool write_text(const uint8_t *buf, int count);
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
    std::vector<char> file_buffer_ = std::vector<char>(flush_interval);   // outlives every file_
    std::string path_;
    bool binary_ = true;
    bool appending_ = false;
    bool end_of_text_ = false;
    bool pending_cr_ = false;       // a CR at the end of a subpacket, waiting for its LF
    long long announced_ = 0;
    long long modified_ = 0;
    unsigned file_mode_ = 0;
    std::set<std::string> batch_paths_;   // files this batch created: a later one must not replace them
    int files_announced_ = 0, files_stored_ = 0;
    long received_ = 0, written_ = 0, subpackets_ = 0;
    long flushed_at_ = 0;
    int last_percent_ = 0;
};

int16_t Receiver::run()
{
    mode_.zm_linemode(1, line_);
    link_.line_speed = mode_.line_capacity();
    link_.rx_timeout = 100;
    // Up to 9600 bps a poll takes at most 255 bytes; faster lines and ptys are read in big gulps,
    // whatever speed the settings name for a line that has none.
    if (link_.line_speed > 9600 || comm_is_fast(comm_id))
        line_.set_chunk(PortLine::max_chunk);
    try {
        const bool ended = receive();
        if (!ended)
            line_.cancel();
        // A batch whose every file was refused or lost on the way has not delivered anything.
        const bool delivered = files_announced_ == 0 || files_stored_ > 0;
        if (ended && !delivered)
            line_.message("No file received");
        mode_.zm_linemode(0, line_);
        return ended && delivered ? 1 : 0;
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
                ++files_announced_;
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

    std::string_view fields(info);
    announced_ = std::max(0LL, announced_number(fields, 10, longest_announced_file));
    modified_ = announced_number(fields, 8, latest_file_time);
    file_mode_ = unsigned(std::max(0LL, announced_number(fields, 8, max_announced_mode)));
    if (!open_file(name, append))
        return false;

    if (dlg_ && is_window_visible(dlg_)) {
        xfer_show_name(dlg_, path_.c_str());
        xfer_show_count(dlg_, 0);
        bool known = announced_ > 0;
        show_dlg_item(dlg_, id_percent, known);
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

// Creates (or, asked to append, extends) the file for `name` in the download directory; an
// existing file is replaced or extended only when the user agrees, whatever the sender asked.
bool Receiver::open_file(const std::string &name, bool append)
{
    if (directory_.empty())
        path_ = name;
    else if (directory_.back() == '/')
        path_ = directory_ + name;
    else
        path_ = directory_ + "/" + name;

    char text[1100];
    if (batch_paths_.count(path_)) {
        std::snprintf(text, sizeof text, "Already received in this batch: %s", path_.c_str());
        line_.message(text);
        return false;
    }
    std::error_code ec;
    const bool exists = std::filesystem::exists(path_, ec);
    if (exists && message_box(dlg_, "OK to Overwrite Existing File?", "Zmodem", mb_yes_no | mb_icon_question) != id_yes)
        return false;

    appending_ = append && exists;
    file_ = std::fopen(path_.c_str(), append ? "ab" : "wb");
    if (!file_) {
        std::snprintf(text, sizeof text, "fopen failed: %s", path_.c_str());
        line_.message(text);
        return false;
    }
    // One system write per flush: the C library takes a size only with a buffer to go with it.
    std::setvbuf(file_, file_buffer_.data(), _IOFBF, file_buffer_.size());
    batch_paths_.insert(path_);
    return true;
}

int Receiver::rzfile()
{
    end_of_text_ = pending_cr_ = false;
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
                if (!putsec(buf_, link_.rx_count))
                    return ERROR;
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

// Writes one subpacket; false when the file refused it (the transfer stops there).
bool Receiver::putsec(const uint8_t *buf, int count)
{
    if (count == 0)
        return true;
    received_ += count;
    bool written = binary_ ? std::fwrite(buf, 1, size_t(count), file_) == size_t(count) : write_text(buf, count);
    if (written && binary_)
        written_ += count;
    // Handing every 1 KB to the system on its own costs more than the line on fast links.
    if (written && written_ - flushed_at_ >= flush_interval) {
        written = std::fflush(file_) == 0;
        flushed_at_ = written_;
    }
    if (!written) {
        line_.message("Error on fwrite()");
        return false;
    }
    line_.set_packet(++subpackets_);
    if (!dlg_ || !is_window_visible(dlg_))
        return true;
    xfer_show_count(dlg_, written_);
    if (announced_ > 0) {
        long long percent = received_ * 100 / announced_;
        percent = std::clamp(percent, 0LL, 100LL);
        if (percent != last_percent_) {
            last_percent_ = int(percent);
            xfer_progress(dlg_, received_, long(std::min(announced_, longest_announced_file)));
        }
    }
    line_.packet_done(subpackets_);
    return true;
}

// Text arrives with CR LF line ends and is stored with LF; a lone CR stays. Ctrl-Z ends the
// text, and whatever follows it is padding.
bool Receiver::write_text(const uint8_t *buf, int count)
{
    std::string text;
    text.reserve(size_t(count) + 1);
    for (int i = 0; i < count && !end_of_text_; ++i) {
        const uint8_t c = buf[i];
        if (pending_cr_ && c != LF)
            text.push_back(char(CR));
        pending_cr_ = c == CR;
        if (c == 0x1A)
            end_of_text_ = true;
        else if (c != CR)
            text.push_back(char(c));
    }
    written_ += long(text.size());
    return std::fwrite(text.data(), 1, text.size(), file_) == text.size();
}

bool Receiver::close_file()
{
    if (!file_)
        return true;
    bool failed = pending_cr_ && !end_of_text_ && std::fputc(CR, file_) == EOF;
    pending_cr_ = false;
    failed = std::fclose(file_) != 0 || failed;
    file_ = nullptr;
    if (failed) {
        line_.message("file close ERROR");
        return false;
    }
    set_received_time(path_, modified_);
    if (!appending_)
        set_received_mode(path_, file_mode_);
    ++files_stored_;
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
        xfer_pump_busy();            // a lost carrier or an abort ends the playback at once
        line_.check_abort();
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
            if (line_.read(oo_wait_tenths(link_.line_speed)) == 'O') {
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
