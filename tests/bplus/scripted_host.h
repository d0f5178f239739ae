// A scripted B-Plus host for the engine session tests. It reads what the terminal sends as a host
// does (acknowledgements DLE digit, NAK, ENQ, packets DLE 'B' n data ETX check with DLE pairs),
// checks each packet, and answers every one of these with the script's next reply; once the
// script is spent it acknowledges each good packet, as a host does. Its clock is the line's.
#pragma once

#include <string>
#include <vector>

#include "tests/bplus/line_fixture.h"
#include "tests/support/scripted_line.h"

namespace bplus_test {

class ScriptedHost : public transfer_test::ScriptedLine {
public:
    // `opening` is on the line before the terminal says anything.
    ScriptedHost(std::string opening, std::vector<std::string> replies) : replies_(std::move(replies))
    {
        say(opening);
    }

    int check_method = 0;                 // of the terminal's packets: 0 checksum, 1 CRC
    // What the terminal sent: "ack 2", "nak @30s", "enq @30s", "3:<data>" ('+' packets as "3:+"),
    // "bad 3" (a wrong check). Waits are given in whole seconds since the start.
    std::vector<std::string> events;
    int abort_after = -1;                 // events heard before the abort flag is raised
    int abort_value = 1;

    int aborted() const override
    {
        return abort_after >= 0 && int(events.size()) >= abort_after ? abort_value : 0;
    }

private:
    enum class State { idle, after_dle, number, data, data_dle, check, check_dle };

    void heard(const uint8_t *bytes, int n) override
    {
        for (int i = 0; i < n; ++i)
            take(bytes[i]);
    }

    void take(uint8_t c)
    {
        switch (state_) {
        case State::idle:
            if (c == DLE)
                state_ = State::after_dle;
            else if (c == NAK)
                event("nak" + at());
            else if (c == ENQ)
                event("enq" + at());
            break;
        case State::after_dle:
            state_ = State::idle;
            if (c >= '0' && c <= '9')
                event("ack " + std::string(1, char(c)));
            else if (c == 'B')
                state_ = State::number;
            break;
        case State::number:
            number_ = c;
            data_.clear();
            check_.clear();
            state_ = State::data;
            break;
        case State::data:
            if (c == ETX)
                state_ = State::check;
            else if (c == DLE)
                state_ = State::data_dle;
            else
                data_.push_back(char(c));
            break;
        case State::data_dle:
            data_.push_back(char(unquoted(c)));
            state_ = State::data;
            break;
        case State::check:
        case State::check_dle:
            if (state_ == State::check && c == DLE) {
                state_ = State::check_dle;
                break;
            }
            check_.push_back(char(state_ == State::check_dle ? unquoted(c) : c));
            state_ = State::check;
            if (int(check_.size()) == (check_method ? 2 : 1))
                packet_done();
            break;
        }
    }

    static uint8_t unquoted(uint8_t c) { return c < 0x60 ? uint8_t(c - 0x40) : uint8_t(c + 0x20); }

    void packet_done()
    {
        state_ = State::idle;
        uint16_t check = check_method ? bp_crc_start : 0;
        auto feed = [&](uint8_t b) {
            check = check_method ? bp_crc_update(check, b) : bp_checksum_update(uint8_t(check), b);
        };
        feed(number_);
        for (char c : data_)
            feed(uint8_t(c));
        feed(ETX);
        const std::string expected = check_method ? std::string{char(check >> 8), char(check & 0xFF)}
                                                  : std::string(1, char(check));
        const bool good = check_ == expected;
        const std::string name(1, char(number_));
        if (!good)
            event("bad " + name);
        else
            event(name + ":" + (data_.starts_with('+') ? std::string("+") : data_));
        if (good && spent_)
            say(ack(number_ - '0'));
    }

    std::string at() const { return " @" + std::to_string(now_ms() / 1000) + "s"; }

    void event(std::string what)
    {
        events.push_back(std::move(what));
        if (next_ < replies_.size())
            say(replies_[next_++]);
        else
            spent_ = true;
    }

    std::vector<std::string> replies_;
    size_t next_ = 0;
    bool spent_ = false;
    State state_ = State::idle;
    uint8_t number_ = 0;
    std::string data_, check_;
};

}  // namespace bplus_test
