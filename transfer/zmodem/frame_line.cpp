// The frame layer's line over a transfer line.
#include "transfer/zmodem/frame_line.h"

#include <algorithm>

namespace zmodem {

namespace {
constexpr uint32_t pump_interval_ms = 50;     // keeps the dialog responsive while output streams
const uint8_t cancel_string[10] = {CAN, CAN, CAN, CAN, CAN, CAN, CAN, CAN, CAN, CAN};
}

int FrameLine::take()
{
    in_ = buf_;
    in_pos_ = 0;
    in_len_ = std::max(0, line_.read(buf_, chunk_));
    return in_len_;
}

int FrameLine::refill(int tenths)
{
    flush_output();
    tenths = std::max(tenths, min_tenths_);
    const uint32_t start = line_.now_ms();
    const uint32_t limit = uint32_t(tenths) * 100;
    for (;;) {
        if (take() > 0) {
            // Bytes that arrived before the carrier dropped are still taken; a user abort is not put off.
            if (line_.aborted() == 1)
                throw Abort{};
            keep_alive();
            return buf_[in_pos_++];
        }
        check_abort();
        line_.pump();                // nothing there: it also waits briefly for the line
        last_pump_ = line_.now_ms();
        if (line_.now_ms() - start >= limit)
            return TIMEOUT;
    }
}

void FrameLine::write(const uint8_t *bytes, size_t n)
{
    out_.insert(out_.end(), bytes, bytes + n);
    if (out_.size() >= gather_)
        flush_output();
    keep_alive();
}

void FrameLine::flush_output()
{
    if (out_.empty())
        return;
    line_.write(out_.data(), int(out_.size()));
    out_.clear();
    wrote_ = true;
    if (line_.write_failed()) {
        line_.pump();                // a line that went away is reported as such
        check_abort();
        throw WriteFailed{};
    }
}

void FrameLine::keep_alive()
{
    if (line_.now_ms() - last_pump_ < pump_interval_ms)
        return;
    line_.keep_alive();
    last_pump_ = line_.now_ms();
}

void FrameLine::message(const std::string &text)
{
    message_line_.show(report_, text.c_str(), packets_);
}

unsigned FrameLine::pending()
{
    if (in_pos_ < in_len_)
        return unsigned(in_len_ - in_pos_);
    return unsigned(take());
}

void FrameLine::discard()
{
    in_len_ = in_pos_ = 0;
}

void FrameLine::check_abort()
{
    if (line_.aborted() != 0 || line_.hung_up())
        throw Abort{};
}

void FrameLine::cancel()
{
    out_.clear();                    // what was not sent yet no longer matters
    line_.write(cancel_string, int(sizeof cancel_string));
    discard();
}

void FrameLine::transfer_state(bool on)
{
    flush_output();
    line_.set_transfer_state(on);
    discard();
}

}  // namespace zmodem
