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

#include "transfer/file_lists.h"
#include "transfer/received_file.h"
#include "transfer/zmodem/engine.h"
#include "transfer/zmodem/frame_line.h"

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

constexpr int slow_line_chunk = 255;     // bytes one poll takes from a line of 9600 bps or less
constexpr long slow_line_bps = 9600;

class Receiver {
public:
    Receiver(transfer::Line &line, transfer::Report &report, const ReceiveOptions &options)
        : line_(line, report, 3, slow_line_chunk), link_(line_), report_(report), directory_(options.directory),
          text_requested_(options.text) {}

    ~Receiver() { drop_file(); }    // the file's buffer goes with the receiver

    transfer::Result run();

private:
    bool receive();
    int zr_init();
    int zcommand();
    bool zr_header();
    bool open_file(const std::string &name, bool append);
    int rzfile();
    // rzfile's steps: ask for data from the offset, read a header, read a subpacket, or it ends.
    enum class Step { ask, header, data, skipped, file_ended, failed };
    Step on_header(int header);
    Step on_subpacket(int result);
    Step drop_subpacket();
    Step resynchronise();
    Step skip();
    Step take_data();
    Step end_of_file();
    Step wait_for_header();
    Step fail();
    Step ask_again();
    Step store(int end);
    bool putsec(const uint8_t *buf, int count);
    bool write_text(const uint8_t *buf, int count);
    bool close_file();
    void drop_file();
    void send_attention();
    void ackbibi();
    void answer(int type, uint32_t pos) { link_.zshhdr(type, position_header(pos)); }

    FrameLine line_;
    ZmodemLink link_;
    transfer::Report &report_;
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
    int budget_ = retry_budget;     // errors rzfile may still take before it gives up the file
    uint32_t offset_ = 0;           // what of the file has arrived
    long received_ = 0, written_ = 0, subpackets_ = 0;
    long flushed_at_ = 0;
    int last_percent_ = 0;
};

transfer::Result Receiver::run()
{
    line_.transfer_state(true);
    link_.line_speed = line_.line().capacity();
    link_.rx_timeout = 100;
    // Up to 9600 bps a poll takes at most 255 bytes; faster lines and ptys are read in big gulps.
    if (link_.line_speed > slow_line_bps)
        line_.set_chunk(FrameLine::max_chunk);
    try {
        const bool ended = receive();
        if (!ended)
            line_.cancel();
        // A batch whose every file was refused or lost on the way has not delivered anything.
        const bool delivered = files_announced_ == 0 || files_stored_ > 0;
        if (ended && !delivered)
            line_.message("No file received");
        line_.transfer_state(false);
        return ended && delivered ? transfer::Result::ok : transfer::Result::failed;
    } catch (const Abort &) {
        if (line_.carrier_lost()) {
            report_.failure("Zmodem", "Carrier Lost!", transfer::Severity::stop);
        } else {
            line_.message("Aborting...");
            line_.cancel();
        }
        drop_file();                // the partial file stays
        line_.transfer_state(false);
        return transfer::Result::aborted;
    } catch (const WriteFailed &) {
        drop_file();
        line_.transfer_state(false);
        return transfer::Result::failed;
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
                line_.transfer_state(true);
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
    line_.line().flush_input();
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

    line_.file_started(path_.c_str(), announced_ > 0 ? long(std::min(announced_, longest_announced_file)) : -1);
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
    if (exists && report_.ask(transfer::Question::overwrite, "Zmodem", "OK to Overwrite Existing File?", false) !=
                      transfer::Answer::yes)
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
    budget_ = retry_budget;
    offset_ = 0;
    for (Step step = Step::ask;;) {
        switch (step) {
        case Step::ask:
            answer(ZRPOS, offset_);
            step = Step::header;
            break;
        case Step::header:
            line_.check_abort();
            step = on_header(link_.zgethdr(hdr_));
            break;
        case Step::data:
            line_.check_abort();
            step = on_subpacket(link_.zrdata(buf_, 1024));
            break;
        case Step::skipped:
            return ZSKIP;
        case Step::file_ended:
            return ZEOF;
        case Step::failed:
            return ERROR;
        }
    }
}

namespace {
enum class Where : uint8_t { any, at_offset, elsewhere };   // the header's position against ours
}

// A header while the file is open: the row for it acts and names the next step; rows that spend
// a retry fail the file once the budget is gone; an unlisted header fails it at once.
Receiver::Step Receiver::on_header(int header)
{
    struct Row {
        int header;
        Where where;
        bool spends_retry;
        Step (Receiver::*act)();
    };
    static constexpr Row rows[] = {
        {TIMEOUT, Where::any, true, &Receiver::drop_subpacket},
        {ZNAK, Where::any, true, &Receiver::drop_subpacket},
        {ZFILE, Where::any, false, &Receiver::drop_subpacket},     // our ZRPOS was lost: the header again
        {ERROR, Where::any, true, &Receiver::resynchronise},
        {ZSKIP, Where::any, false, &Receiver::skip},
        {ZDATA, Where::at_offset, false, &Receiver::take_data},
        {ZDATA, Where::elsewhere, true, &Receiver::resynchronise},
        {ZEOF, Where::at_offset, false, &Receiver::end_of_file},
        {ZEOF, Where::elsewhere, false, &Receiver::wait_for_header},   // not all data arrived yet
    };
    const bool at_offset = link_.rx_pos == offset_;
    for (const Row &r : rows) {
        if (r.header != header || (r.where == Where::at_offset && !at_offset) ||
            (r.where == Where::elsewhere && at_offset))
            continue;
        if (r.spends_retry && --budget_ < 0)
            return Step::failed;
        return (this->*r.act)();
    }
    return Step::failed;
}

// What zrdata gave while data arrives: each subpacket end stores the data; errors cost a retry.
Receiver::Step Receiver::on_subpacket(int result)
{
    struct Row {
        int result;
        bool spends_retry;
        Step (Receiver::*act)();
    };
    static constexpr Row rows[] = {
        {ZCAN, false, &Receiver::fail},
        {ERROR, true, &Receiver::resynchronise},      // a bad subpacket: ZRPOS from the last good one
        {TIMEOUT, true, &Receiver::ask_again},
    };
    if (result == GOTCRCW || result == GOTCRCQ || result == GOTCRCG || result == GOTCRCE)
        return store(result);
    for (const Row &r : rows) {
        if (r.result != result)
            continue;
        if (r.spends_retry && --budget_ < 0)
            return Step::failed;
        return (this->*r.act)();
    }
    return Step::header;
}

Receiver::Step Receiver::drop_subpacket()
{
    link_.zrdata(buf_, 1024);
    return Step::ask;
}

Receiver::Step Receiver::resynchronise()
{
    send_attention();
    return Step::ask;
}

Receiver::Step Receiver::skip()
{
    close_file();
    return Step::skipped;
}

Receiver::Step Receiver::take_data() { return Step::data; }
Receiver::Step Receiver::wait_for_header() { return Step::header; }
Receiver::Step Receiver::fail() { return Step::failed; }
Receiver::Step Receiver::ask_again() { return Step::ask; }

Receiver::Step Receiver::end_of_file()
{
    if (close_file())
        return Step::file_ended;
    answer_type_ = ZFERR;
    return Step::failed;
}

// A good subpacket: to the file; ZCRCW and ZCRCQ want a ZACK, and after ZCRCW and ZCRCE a header follows.
Receiver::Step Receiver::store(int end)
{
    budget_ = retry_budget;
    if (!putsec(buf_, link_.rx_count))
        return Step::failed;
    offset_ += uint32_t(link_.rx_count);
    if (end == GOTCRCW || end == GOTCRCQ)
        answer(ZACK, offset_);
    if (end == GOTCRCW) {
        const uint8_t xon = XON;
        line_.line().write(&xon, 1);
    }
    return end == GOTCRCW || end == GOTCRCE ? Step::header : Step::data;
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
    // The bar moves with each percent of what arrived; the count is what was stored.
    bool bar_moved = false;
    if (announced_ > 0) {
        const int percent = int(std::clamp(received_ * 100 / announced_, 0LL, 100LL));
        if (percent != last_percent_) {
            last_percent_ = percent;
            report_.progress(received_, long(std::min(announced_, longest_announced_file)));
            bar_moved = true;
        }
    }
    if (!bar_moved || written_ != received_)
        report_.progress(written_, 0);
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
    transfer::Line &line = line_.line();
    for (unsigned char c : attention_) {
        line.keep_alive();           // a lost carrier or an abort ends the playback at once
        line_.check_abort();
        if (c == 0xDD)
            line.send_break();
        else if (c == 0xDE)
            line.wait_quarters(4);
        else
            line.write(&c, 1);
    }
}

void Receiver::ackbibi()
{
    line_.set_chunk(1);              // what follows "OO" belongs to the terminal
    try {
        for (int i = 0; i < 3; ++i) {
            line_.line().flush_input();
            line_.discard();
            answer(ZFIN, 0);
            if (line_.read(oo_wait_tenths(link_.line_speed)) == 'O') {
                line_.read(1);
                return;
            }
        }
    } catch (const Abort &) {
        if (!line_.carrier_lost())
            throw;
        // A sender that hangs up once the batch is over has finished it.
    }
}

}  // namespace

transfer::Result receive_files(transfer::Line &line, transfer::Report &report, const ReceiveOptions &options)
{
    return Receiver(line, report, options).run();
}

}  // namespace zmodem
