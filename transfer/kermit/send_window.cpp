// The data of a file with packets in flight: a sliding window, or streaming, where the receiver
// acknowledges no data packet at all.
#include <algorithm>

#include "transfer/kermit/session.h"

namespace kermit {

namespace {
// New packets start at the stop-and-wait length; clean acknowledgements double it up to the
// agreed limit, a packet sent again halves it down to the shortest: long packets only while the
// line lets them through.
constexpr int shortest_adapted = 256;
constexpr int acks_to_grow = 8;
}  // namespace

char Session::open_send_window()
{
    window_.open(p.streaming ? 1 : p.window, seq_, data_buffer_size);
    in_flight_ = 0;
    end_of_file_ = false;
    encoder_->limit = std::min(p.send_limit, longest_sent);
    clean_acks_ = 0;
    return 'W';
}

// Fills the window, taking the answers that have already arrived between packets; once it is
// full, waits for an answer. The file's end of file goes out when everything is acknowledged.
char Session::window_step()
{
    while (!end_of_file_ && in_flight_ < window_.size()) {
        if (const char next = send_next_data())
            return next;
        if (const char next = window_answer(false))
            return next;
        if (link.line().aborted())          // a stream never fills its window
            return 'W';
    }
    if (end_of_file_ && in_flight_ == 0) {
        tries_ = 0;
        return 'Z';
    }
    if (const char next = window_answer(true))
        return next;
    return 'W';
}

char Session::send_next_data()
{
    const int seq = (window_.low() + in_flight_) % 64;
    WindowSlot &slot = window_.at(seq);
    const int n = encoder_->fill(slot.data.data());
    if (n == Encoder::read_error) {
        error("File I/O Error");
        return 'A';
    }
    if (n == Encoder::end_of_data) {
        end_of_file_ = true;
        return 0;
    }
    slot.len = n;
    slot.used = true;
    slot.tries = 1;
    slot.bytes_end = encoder_->bytes_taken;
    ++in_flight_;
    link.send('D', seq, slot.data.data(), n);
    if (p.streaming)
        acknowledge(seq);
    return 0;
}

// Takes one answer, or with `wait` waits for one; 0 to go on, else the state to go to.
char Session::window_answer(bool wait)
{
    const uint8_t type = link.read(in_, wait);
    const bool in_flight = window_.offset(in_.seq) < in_flight_ && window_.at(in_.seq).used;
    switch (type) {
    case 0:
        if (!wait || link.line().aborted())
            return 0;
        // A damaged answer waits for more, a limited number of times; silence for a whole
        // timeout sends the oldest packet again.
        if (in_.damaged)
            return ++tries_ > retry_limit() ? 'A' : 0;
        return resend(window_.low());
    case 'Y':
        if (in_flight)
            acknowledge(in_.seq);
        return 0;
    case 'N':
        if (p.streaming) {
            error("Packet Lost While Streaming");
            return 'A';
        }
        // A NAK beyond the packets in flight: the receiver lost one without knowing which;
        // it acknowledges in order, so the oldest is the one it waits for.
        if (in_flight)
            return resend(in_.seq);
        return in_flight_ > 0 ? resend(window_.low()) : 0;
    case 'E':
        return remote_error('W');
    default:
        error("Unexpected Packet");
        return 'A';
    }
}

char Session::resend(int seq)
{
    WindowSlot &slot = window_.at(seq);
    if (slot.tries++ > retry_limit())
        return 'A';
    link.send('D', seq, slot.data.data(), slot.len);
    encoder_->limit = std::max(std::min(shortest_adapted, p.send_limit), encoder_->limit / 2);
    clean_acks_ = 0;
    return 0;
}

// The window slides past every acknowledged packet at its bottom; progress counts those.
void Session::acknowledge(int seq)
{
    window_.at(seq).used = false;
    while (in_flight_ > 0 && !window_.at(window_.low()).used) {
        const long bytes = window_.at(window_.low()).bytes_end;
        window_.slide();
        seq_ = window_.low();
        tries_ = 0;
        --in_flight_;
        ++packets_;
        if (++clean_acks_ >= acks_to_grow && encoder_->limit < p.send_limit) {
            encoder_->limit = std::min(p.send_limit, encoder_->limit * 2);
            clean_acks_ = 0;
        }
        report_.progress(bytes, size_);
        message_.packet_done(report_, packets_);
    }
}

int Session::retry_limit() const
{
    return std::max(max_tries, p.window + max_tries / 2);
}

}  // namespace kermit
