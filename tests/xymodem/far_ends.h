// XMODEM/YMODEM far ends on the scripted line, each taking the steps a real peer takes: a
// receiver that checks every block and answers it, and a sender that waits for the start-up
// character and answers ACKs and NAKs. A fault table names what goes wrong at which of the far
// end's turns (counted from 0), once.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/support/scripted_line.h"
#include "transfer/xymodem/framing.h"

namespace xymodem_test {

using namespace xymodem;

inline std::string bytes_of(const std::vector<uint8_t> &v) { return std::string(v.begin(), v.end()); }
inline std::span<const uint8_t> span_of(const std::string &s)
{
    return std::span(reinterpret_cast<const uint8_t *>(s.data()), s.size());
}

class FarEnd : public transfer_test::ScriptedLine {
public:
    std::vector<std::string> log;        // what each end did, in order: "C", "b1", "ACK", "EOT" ...
    int abort_value = 0;                 // aborted() answers this from turn `abort_at` on
    int abort_at = 0;
    int aborted() const override { return abort_value && turn_ >= abort_at ? abort_value : 0; }
    std::string joined() const
    {
        std::string s;
        for (const auto &x : log)
            s += (s.empty() ? "" : " ") + x;
        return s;
    }
protected:
    // A far end that has answered far more than any transfer here needs falls silent, so that
    // an engine caught in a loop times out instead of hanging the test.
    void answer(const std::string &bytes, const std::string &what)
    {
        if (++answers_ > 5000)
            return;
        say(bytes);
        if (!what.empty())
            log.push_back(what);
    }
    int turn_ = 0;
private:
    int answers_ = 0;
};

// A receiver: 'C', NAK or 'G' to start; every block checked, its number against the one expected.
// For a batch, block 0 names each file and an empty one ends the batch.
class ReceiverEnd : public FarEnd {
public:
    enum class Fault { nak, silence, cancel, garbage };
    ReceiverEnd(uint8_t start, bool batch, std::map<int, Fault> faults = {})
        : start_(start), batch_(batch), faults_(std::move(faults))
    {
        answer(std::string(1, char(start_)), start_ == NAK ? "NAK" : std::string(1, char(start_)));
    }
    std::vector<std::string> names;      // block 0's names, in order
    std::vector<std::string> files;      // what each file's data blocks brought, padding included
    bool batch_ended = false;
private:
    void heard(const uint8_t *bytes, int n) override
    {
        pending_.append(reinterpret_cast<const char *>(bytes), size_t(n));
        while (take_one()) {}
    }
    bool streaming() const { return start_ == STREAM_START; }
    int check_size() const { return start_ == NAK ? 1 : 2; }

    bool take_one()
    {
        if (pending_.empty())
            return false;
        const uint8_t header = uint8_t(pending_[0]);
        if (header != SOH && header != STX) {
            pending_.erase(0, 1);
            log.push_back(header == EOT ? "EOT" : header == CAN ? "CAN" : "junk");
            if (header == EOT)
                eot();
            return true;
        }
        const int size = header == STX ? large_block : small_block;
        const size_t whole = size_t(3 + size + check_size());
        if (pending_.size() < whole)
            return false;
        const std::string block = pending_.substr(0, whole);
        pending_.erase(0, whole);
        take_block(block, size);
        return true;
    }

    void take_block(const std::string &block, int size)
    {
        const uint8_t number = uint8_t(block[1]);
        const std::string data = block.substr(3, size_t(size));
        const bool sound = uint8_t(block[2]) == uint8_t(~number) &&
                           bytes_of(build_block(number, span_of(data), size, start_ != NAK)) == block;
        log.push_back("b" + std::to_string(number) + (sound ? "" : "!"));
        if (fault())
            return;
        if (!sound || (number != expected_ && number != uint8_t(expected_ - 1))) {
            reply(NAK, "NAK");
            return;
        }
        if (number != expected_) {                 // our ACK was lost: the block again
            reply(ACK, "ACK");
            return;
        }
        ++expected_;
        if (batch_ && number == 0 && !in_file_) {
            const FileHeader h = parse_block0(span_of(data));
            if (h.name.empty()) {
                batch_ended = true;
                answer(streaming() ? "" : std::string(1, char(ACK)), streaming() ? "" : "ACK");
                return;
            }
            names.push_back(h.name);
            files.emplace_back();
            in_file_ = true;
            answer(std::string(streaming() ? "" : "\x06") + char(start_), (streaming() ? "" : "ACK ") + start_text());
            return;
        }
        if (files.empty())
            files.emplace_back();
        files.back() += data;
        if (!streaming())
            reply(ACK, "ACK");
    }

    // The first EOT of a file is answered NAK, as rb and rx do, the second ACK.
    void eot()
    {
        if (fault())
            return;
        if (!eot_seen_) {
            eot_seen_ = true;
            reply(NAK, "NAK");
            return;
        }
        eot_seen_ = false;
        in_file_ = false;
        expected_ = batch_ ? 0 : 1;
        answer(std::string("\x06") + (batch_ ? std::string(1, char(start_)) : ""), batch_ ? "ACK " + start_text() : "ACK");
    }

    // The fault of this turn, if there is one: the answer it gives instead.
    bool fault()
    {
        const auto f = faults_.find(turn_++);
        if (f == faults_.end())
            return false;
        switch (f->second) {
        case Fault::nak: reply(NAK, "NAK"); break;
        case Fault::silence: log.push_back("(silence)"); break;
        case Fault::cancel: answer("\x18\x18", "CAN CAN"); break;
        case Fault::garbage: answer("x", "junk"); break;
        }
        return true;
    }
    void reply(uint8_t byte, const char *what) { answer(std::string(1, char(byte)), what); }
    std::string start_text() const { return start_ == NAK ? "NAK" : std::string(1, char(start_)); }

    uint8_t start_;
    bool batch_;
    std::map<int, Fault> faults_;
    std::string pending_;
    uint8_t expected_ = batch_ ? 0 : 1;
    bool in_file_ = false;
    bool eot_seen_ = false;
};

// A sender of `files` (name, data): waits for the start-up character, sends each block until it
// is acknowledged, EOT until that is; for a batch, block 0 before each file and an empty one at
// the end. A streaming receiver ('G') gets a file's blocks and its EOT without waiting.
class SenderEnd : public FarEnd {
public:
    enum class Fault { damage, wrong_number, truncate, silence, cancel, ack_lost };
    struct File {
        std::string name, data;
    };
    SenderEnd(std::vector<File> files, bool batch, int block_size, std::map<int, Fault> faults = {})
        : batch_(batch), faults_(std::move(faults))
    {
        for (const auto &f : files) {
            if (batch_)
                units_.push_back({Unit::header, f.name + std::string(1, '\0') + std::to_string(f.data.size()), 0});
            uint8_t number = 1;
            for (size_t at = 0; at < f.data.size(); at += size_t(block_size))
                units_.push_back({Unit::block, f.data.substr(at, size_t(block_size)), number++});
            units_.push_back({Unit::eot, "", 0});
        }
        if (batch_)
            units_.push_back({Unit::header, "", 0});
    }
    bool done() const { return next_ >= units_.size(); }
private:
    struct Unit {
        enum Kind { header, block, eot } kind;
        std::string data;
        uint8_t number;
    };
    void heard(const uint8_t *bytes, int n) override
    {
        for (int i = 0; i < n; ++i)
            take(bytes[i]);
    }
    void take(uint8_t byte)
    {
        log.push_back(byte == ACK ? "ACK" : byte == NAK ? "NAK" : byte == CAN ? "CAN" : std::string(1, char(byte)));
        if (done())
            return;
        const bool start = byte == CRC_START || byte == STREAM_START || (byte == NAK && !started_);
        if (waiting_start_) {
            if (!start)
                return;
            waiting_start_ = false;
            started_ = true;
            crc_ = byte != NAK;
            streaming_ = byte == STREAM_START;
            send_current();
            return;
        }
        if (byte == ACK) {
            if (pending_fault_ == Fault::ack_lost) {
                pending_fault_.reset();
                send_current();
                return;
            }
            advance();
        } else if (byte == CAN) {
            return;
        } else if (start && streaming_ && units_[next_].kind == Unit::header) {
            ++next_;                                // the request for the data took block 0
            send_current();
        } else {
            send_current();                         // a NAK, or anything but an ACK: the same again
        }
    }
    // The unit after an acknowledged one; a header, and the data after one, wait for a start-up.
    void advance()
    {
        const bool after_header = units_[next_].kind == Unit::header;
        if (++next_ >= units_.size())
            return;
        if (units_[next_].kind == Unit::header || after_header)
            waiting_start_ = true;
        else
            send_current();
    }
    void send_current()
    {
        const Unit &u = units_[next_];
        std::string bytes = u.kind == Unit::eot ? std::string(1, char(EOT)) : wire(u);
        const std::string what = u.kind == Unit::eot ? "EOT" : "b" + std::to_string(u.number);
        pending_fault_.reset();
        if (const auto f = faults_.find(turn_++); f != faults_.end()) {
            pending_fault_ = f->second;
            switch (f->second) {
            case Fault::damage: bytes[bytes.size() / 2] ^= 0x20; break;
            case Fault::wrong_number: bytes = wire({u.kind, u.data, uint8_t(u.number + 1)}); break;
            case Fault::truncate: bytes.resize(bytes.size() / 2); break;
            case Fault::silence: bytes.clear(); break;
            case Fault::cancel: bytes = "\x18\x18"; break;
            case Fault::ack_lost: break;
            }
        }
        answer(bytes, bytes.empty() ? "(silence)" : bytes[0] == char(CAN) ? "CAN CAN" : what);
        // A streaming receiver acknowledges no block: the next follows at once.
        if (streaming_ && u.kind == Unit::block && !bytes.empty() && bytes[0] != char(CAN)) {
            ++next_;
            send_current();
        }
    }
    std::string wire(const Unit &u) const
    {
        const int size = u.kind == Unit::header ? (u.data.size() < size_t(small_block) ? small_block : large_block)
                                                : (u.data.size() > size_t(small_block) ? large_block : small_block);
        return bytes_of(build_block(u.number, span_of(u.data), size, crc_));
    }

    bool batch_;
    std::map<int, Fault> faults_;
    std::optional<Fault> pending_fault_;
    std::vector<Unit> units_;
    size_t next_ = 0;
    bool waiting_start_ = true, started_ = false, crc_ = false, streaming_ = false;
};

}  // namespace xymodem_test
