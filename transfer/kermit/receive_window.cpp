// Receiving the data of a file with packets in flight: a sliding window, where packets are held
// until they can be written in order, or streaming, where nothing is acknowledged and any error
// ends the transfer.
#include <cstring>

#include "transfer/kermit/session.h"

namespace kermit {

char Session::open_receive_window()
{
    window_.open(p.streaming ? 1 : p.window, seq_, data_buffer_size);
    nak_sent_ = false;
    return 'W';
}

char Session::receive_window_step()
{
    if (tries_ > retry_limit())
        return 'A';
    const uint8_t type = link.read(in_);
    if (link.line().aborted())
        return 'W';
    switch (type) {
    case 0:
        return window_trouble();
    case 'D':
        return p.streaming ? streamed_data() : windowed_data();
    case 'Z':
        return in_.seq == seq_ ? close_file('W') : 'A';
    case 'F':
        return repeat_ack('W');          // our answer to the file header was lost
    case 'E':
        return remote_error('W');
    default:
        return 'A';
    }
}

// Silence or a damaged packet: the lowest missing packet is asked for again (a damaged packet
// may well be its repeat).
char Session::window_trouble()
{
    ++tries_;
    if (p.streaming) {
        error(in_.damaged ? "Damaged Packet While Streaming" : "Timeout While Streaming");
        return 'A';
    }
    nak_lowest();
    return 'W';
}

void Session::nak_lowest()
{
    link.send('N', seq_, nullptr, 0);
    nak_sent_ = true;
}

char Session::windowed_data()
{
    const int seq = in_.seq;
    if (window_.behind(seq)) {           // our answer was lost; the data was written already
        ack(seq);
        return 'W';
    }
    if (!window_.inside(seq))
        return 'A';
    ack(seq);
    WindowSlot &slot = window_.at(seq);
    if (!slot.used) {
        std::memcpy(slot.data.data(), in_.data, size_t(in_.len));
        slot.len = in_.len;
        slot.used = true;
        tries_ = 0;
    }
    if (seq != seq_ && !nak_sent_)
        nak_lowest();
    while (window_.at(seq_).used) {
        if (!write_field(window_.at(seq_).data.data(), window_.at(seq_).len))
            return 'A';
        window_.slide();
        seq_ = window_.low();
        nak_sent_ = false;
    }
    return 'W';
}

char Session::streamed_data()
{
    if (in_.seq != seq_) {
        error("Packet Lost While Streaming");
        return 'A';
    }
    if (!write_field(in_.data, in_.len))
        return 'A';
    window_.slide();
    seq_ = window_.low();
    tries_ = 0;
    return 'W';
}

bool Session::write_field(const uint8_t *data, int len)
{
    if (!decoder_->field(data, len)) {
        error("File I/O Error");
        return false;
    }
    ++packets_;
    report_.progress(decoder_->bytes_written, 0);
    message_.packet_done(report_, packets_);
    return true;
}

}  // namespace kermit
