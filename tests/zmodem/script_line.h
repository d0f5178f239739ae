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
        return c;
    }
public:
    void write(const uint8_t *bytes, size_t n) override { out.append(reinterpret_cast<const char *>(bytes), n); }
    void message(const std::string &text) override { messages.push_back(text); }

private:
    std::deque<int> in_;
};
