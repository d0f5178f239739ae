// A scripted line for frame-layer tests: bytes and pauses to read, everything written kept.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/zmodem/frames.h"

class ScriptLine : public zmodem::ZmodemLine {
public:
    std::string out;
    std::vector<std::string> messages;
    std::vector<int> read_tenths;            // the time-out asked of every read
    bool in_blocks = false;                   // each read takes all up to the next pause, as a port does

    ScriptLine &add(std::string_view bytes)
    {
        for (unsigned char c : bytes)
            in_.push_back(c);
        return *this;
    }
    ScriptLine &pause()                       // one read times out here
    {
        in_.push_back(zmodem::TIMEOUT);
        return *this;
    }
    size_t unread() const { return in_.size(); }

protected:
    int refill(int tenths) override
    {
        read_tenths.push_back(tenths);
        if (in_.empty())
            return zmodem::TIMEOUT;
        int c = in_.front();
        in_.pop_front();
        if (in_blocks && c >= 0) {
            block_.assign(1, uint8_t(c));
            for (; !in_.empty() && in_.front() >= 0; in_.pop_front())
                block_.push_back(uint8_t(in_.front()));
            ZmodemLine::in_ = block_.data();
            in_len_ = int(block_.size());
            in_pos_ = 1;
        }
        return c;
    }
public:
    void write(const uint8_t *bytes, size_t n) override { out.append(reinterpret_cast<const char *>(bytes), n); }
    void message(const std::string &text) override { messages.push_back(text); }

private:
    std::deque<int> in_;
    std::vector<uint8_t> block_;              // what the last read took, in_blocks
};
