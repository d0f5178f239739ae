// Scripted ZMODEM far ends for the engine's session tests: a receiver for our sender and a sender
// for our receiver. Each reads what the engine wrote through the frame layer and answers as a real
// peer does, on the scripted line's clock, so that time-outs pass in no time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/support/scripted_line.h"
#include "tests/zmodem/frame_writer.h"
#include "transfer/zmodem/frames.h"

namespace zmodem_test {

using namespace zmodem;

struct File {
    std::string name, data;
};

// What the engine has written, read back by the frame layer; a read past the end marks the read
// as unfinished, to be tried again once the engine has written more.
class Heard : public ZmodemLine {
public:
    void add(const char *bytes, size_t n) { bytes_.append(bytes, n); }
    size_t mark() const { return at_; }
    void rewind(size_t to)
    {
        at_ = to;
        dry_ = false;
    }
    bool dry() const { return dry_; }
    void write(const uint8_t *, size_t) override {}
    void message(const std::string &) override {}

protected:
    int refill(int) override
    {
        if (at_ >= bytes_.size()) {
            dry_ = true;
            return TIMEOUT;
        }
        return uint8_t(bytes_[at_++]);
    }

private:
    std::string bytes_;
    size_t at_ = 0;
    bool dry_ = false;
};

class FarEnd : public transfer_test::ScriptedLine {
public:
    std::string raw;                     // all the engine wrote
    std::vector<std::string> headers;    // the engine's headers: "ZRPOS 1024"
    size_t abort_after_headers = SIZE_MAX;   // the abort flag is raised once this many were heard
    int abort_value = 1;                     // 1 the user aborts, -1 the carrier drops
    bool silent = false;                     // answers nothing at all
    size_t refuse_after = SIZE_MAX;          // the line takes no more once this much was written

    int aborted() const override { return headers.size() >= abort_after_headers ? abort_value : 0; }
    bool hung_up() const override { return hung_up_; }
    void write(const uint8_t *bytes, int n) override
    {
        refused_ = raw.size() >= refuse_after;
        if (!refused_)
            ScriptedLine::write(bytes, n);
    }
    bool write_failed() const override { return refused_; }
    bool cancelled() const { return raw.find(std::string(10, char(CAN))) != std::string::npos; }
    // How many headers were heard of a type ("ZRPOS") or of a type at a position ("ZRPOS 1024").
    size_t count(const std::string &header) const
    {
        size_t n = 0;
        for (const std::string &h : headers)
            n += h == header || h.rfind(header + " ", 0) == 0;
        return n;
    }

protected:
    FarEnd() { link_.line_speed = 1 << 24; }    // every byte of a long frame may be hunted through

    // One read of the far end (a header, or one subpacket) and its answer.
    virtual void step() = 0;

    // The next header, its type and position; false when it has not all arrived yet, or when the
    // far end is silent.
    bool next_header(int &type, uint32_t &pos)
    {
        Header h{};
        type = link_.zgethdr(h);
        if (heard_.dry())
            return false;
        pos = header_position(h);
        headers.push_back(std::string(frame_name(type)) + " " + std::to_string(pos));
        return !silent;
    }
    void answer(int type, uint32_t pos) { say(out_.hex(type, position_header(pos)).take()); }
    void answer(int type, const Header &h) { say(out_.hex(type, h).take()); }

    Heard heard_;
    ZmodemLink link_{heard_};
    Frames out_;
    bool hung_up_ = false;                   // the far end has closed the line

private:
    bool refused_ = false;

    void heard(const uint8_t *bytes, int n) override
    {
        raw.append(reinterpret_cast<const char *>(bytes), size_t(n));
        heard_.add(reinterpret_cast<const char *>(bytes), size_t(n));
        for (;;) {
            const size_t mark = heard_.mark();
            step();
            if (heard_.dry()) {
                heard_.rewind(mark);
                return;
            }
        }
    }
};

// The receiving far end of our sender: ZRINIT to ZRQINIT, ZRPOS or ZSKIP to each file header,
// ZRPOS from what it holds after a bad subpacket, ZRINIT after ZEOF, ZFIN to ZFIN.
class FarReceiver : public FarEnd {
public:
    std::vector<File> files;                 // what arrived whole
    std::set<std::string> refused;           // names answered with ZSKIP
    int fallback_requests = 0;               // the first ZRQINITs are answered with this letter instead
    char fallback_letter = 'C';
    bool hangs_up_at_zfin = false;           // closes the line instead of answering ZFIN
    int naks_to_file_header = 0;             // the first file headers are answered with ZNAK
    size_t noise_at = SIZE_MAX;              // this byte of what the engine writes arrives changed
    uint16_t buffer_size = 0;                // announced in ZRINIT; 0: no limit
    size_t spoilt_at = 0;                    // the subpacket from here arrives spoilt
    int spoilt_subpackets = 0;               // this many times
    std::vector<uint32_t> resend_asked;      // every ZRPOS after a bad subpacket
    std::vector<int> subpacket_lengths;      // of the good subpackets, in order

    void write(const uint8_t *bytes, int n) override
    {
        std::string arriving(reinterpret_cast<const char *>(bytes), size_t(n));
        if (noise_at >= raw.size() && noise_at < raw.size() + arriving.size())
            arriving[noise_at - raw.size()] ^= 0x20;
        FarEnd::write(reinterpret_cast<const uint8_t *>(arriving.data()), n);
    }

protected:
    void step() override
    {
        switch (state_) {
        case State::header:
            return on_header();
        case State::file_header:
            return on_file_header();
        case State::data:
            return on_data();
        }
    }

private:
    enum class State { header, file_header, data };

    void on_header()
    {
        int type;
        uint32_t pos;
        if (!next_header(type, pos))
            return;
        switch (type) {
        case ZRQINIT:
            if (fallback_requests > 0) {
                --fallback_requests;
                say(std::string(1, fallback_letter));
            } else {
                answer(ZRINIT, Header{uint8_t(buffer_size), uint8_t(buffer_size >> 8), 0, CANFDX | CANOVIO | CANFC32});
            }
            break;
        case ZFILE:
            state_ = State::file_header;
            break;
        case ZDATA:
            if (pos == uint32_t(data_.size()))
                state_ = State::data;
            else
                answer(ZRPOS, uint32_t(data_.size()));
            break;
        case ZEOF:
            if (pos == uint32_t(data_.size())) {
                files.push_back({name_, data_});
                answer(ZRINIT, Header{0, 0, 0, CANFDX | CANOVIO | CANFC32});
            }
            break;
        case ZFIN:
            if (hangs_up_at_zfin)
                hung_up_ = true;
            else
                answer(ZFIN, 0);
            break;
        default:
            break;
        }
    }

    void on_file_header()
    {
        const int r = link_.zrdata(buf_, 1024);
        if (heard_.dry())
            return;
        state_ = State::header;
        if (r != GOTCRCW || naks_to_file_header > 0) {
            --naks_to_file_header;
            answer(ZNAK, 0);
            return;
        }
        buf_[link_.rx_count] = 0;
        name_ = reinterpret_cast<const char *>(buf_);
        data_.clear();
        answer(refused.count(name_) ? ZSKIP : ZRPOS, 0);
    }

    void on_data()
    {
        const int r = link_.zrdata(buf_, 1024);
        if (heard_.dry())
            return;
        const bool spoilt = spoilt_subpackets > 0 && data_.size() == spoilt_at;
        if (spoilt)
            --spoilt_subpackets;
        if (!spoilt && (r == GOTCRCG || r == GOTCRCQ || r == GOTCRCW || r == GOTCRCE)) {
            data_.append(reinterpret_cast<const char *>(buf_), size_t(link_.rx_count));
            subpacket_lengths.push_back(link_.rx_count);
            if (r == GOTCRCQ || r == GOTCRCW)
                answer(ZACK, uint32_t(data_.size()));
            if (r == GOTCRCW || r == GOTCRCE)
                state_ = State::header;
            return;
        }
        resend_asked.push_back(uint32_t(data_.size()));
        answer(ZRPOS, uint32_t(data_.size()));
        state_ = State::header;
    }

    State state_ = State::header;
    std::string name_, data_;
    uint8_t buf_[1025] = {};
};

// The sending far end of our receiver: a ZFILE to each ZRINIT while files are left, data from the
// asked position to each ZRPOS in frames of `frame_bytes`, ZEOF after the last, ZFIN once no
// file is left, and "OO" to the receiver's ZFIN.
class FarSender : public FarEnd {
public:
    std::vector<File> files;                 // offered in order
    std::vector<std::string> skipped;        // names the receiver refused
    size_t frame_bytes = SIZE_MAX;
    bool waits_for_ack = true;               // after a frame that ends with ZCRCW
    std::string attention;                   // sent with ZSINIT first, when not empty
    int corrupt_subpacket = -1;              // this subpacket of the first data sent goes out changed, once
    int unanswered_positions = 0;            // the first ZRPOS are lost on the way
    bool cancel_on_position = false;         // answers ZRPOS with CANs: the sender gives up
    bool said_oo = false;

protected:
    void step() override
    {
        int type;
        uint32_t pos;
        if (!next_header(type, pos))
            return;
        switch (type) {
        case ZRINIT:
            if (offered_ && eof_sent_)
                next_file();
            if (!attention.empty() && !attention_sent_) {
                // ZSINIT: what the receiver is to send before it asks for data again
                say(out_.bin(ZSINIT, {0, 0, 0, 0}).data(attention + '\0', ZCRCW).take());
                attention_sent_ = true;
                break;
            }
            offer();
            break;
        case ZSKIP:
            skipped.push_back(files[current_].name);
            next_file();
            offer();
            break;
        case ZNAK:
            if (offered_ && !eof_sent_)
                offer();
            break;
        case ZRPOS:
            if (cancel_on_position)
                say(std::string(8, char(CAN)));
            else if (unanswered_positions > 0)
                --unanswered_positions;
            else
                send_from(pos);
            break;
        case ZACK:
            if (attention_sent_ && !offered_ && current_ == 0)
                offer();                     // the answer to ZSINIT
            else if (!eof_sent_ && pos == sent_to_)
                send_from(pos);
            break;
        case ZFIN:
            say("OO");
            said_oo = true;
            break;
        default:
            break;
        }
    }

private:
    void next_file()
    {
        ++current_;
        offered_ = eof_sent_ = false;
    }
    void offer()
    {
        if (current_ >= files.size()) {
            say(out_.hex(ZFIN, position_header(0)).take());
            return;
        }
        const File &f = files[current_];
        say(out_.file(f.name + '\0' + std::to_string(f.data.size())).take());
        offered_ = true;
    }
    // Data from `pos`: a frame of `frame_bytes`, ending with ZCRCW when more follows and the
    // sender waits for its ZACK, or with ZCRCE and the next frame at once; ZEOF after the last.
    void send_from(uint32_t pos)
    {
        std::string stream;
        do
            stream += frame_from(pos);
        while (!eof_sent_ && !waits_for_ack);
        say(stream);
    }
    std::string frame_from(uint32_t &pos)
    {
        const std::string &data = files[current_].data;
        const size_t end = pos + std::min(frame_bytes, data.size() - std::min(data.size(), size_t(pos)));
        const uint8_t frame_end = end < data.size() && waits_for_ack ? ZCRCW : ZCRCE;
        std::string frame = out_.bin(ZDATA, position_header(pos)).take();
        for (size_t at = pos; at < end || at == pos; at += 1024) {
            const size_t n = std::min<size_t>(1024, end - at);
            std::string sub = out_.data(data.substr(at, n), at + n >= end ? frame_end : ZCRCG).take();
            if (subpackets_sent_++ == corrupt_subpacket)
                sub[sub.size() / 2] ^= 0x20;
            frame += sub;
            if (n == 0)
                break;
        }
        pos = sent_to_ = uint32_t(end);
        if (end == data.size()) {
            frame += out_.bin(ZEOF, position_header(uint32_t(end))).take();
            eof_sent_ = true;
        }
        return frame;
    }

    size_t current_ = 0;
    bool offered_ = false, eof_sent_ = false;
    uint32_t sent_to_ = 0;
    int subpackets_sent_ = 0;
    bool attention_sent_ = false;
};

}  // namespace zmodem_test
