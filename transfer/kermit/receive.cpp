// The Kermit receive machine: Send-Init, then file header, data and end of file per file until
// break; also the Get request that starts a server sending.
#include <filesystem>

#include "transfer/kermit/session.h"

namespace kermit {

namespace {
enum class Seq : uint8_t { any, current };
}  // namespace

transfer::Result Session::receive_files(const std::string &directory, const char *get_name, bool finish_after)
{
    directory_ = directory;
    seq_ = 0;
    tries_ = 0;
    old_tries_ = 0;
    if (get_name) {
        link.flush();
        field_len_ = encode_text(p, get_name, field_);
        link.send('R', seq_, field_, field_len_);
    }
    return run('R', &Session::receive_step, get_name && finish_after);
}

// One packet in, the row for it acts and names the next state; unlisted pairs end the run.
char Session::receive_step(char state)
{
    if (state == 'W')
        return receive_window_step();
    struct Row {
        char state;
        uint8_t type;                     // 0: nothing in time or a bad packet
        Seq seq;
        char (Session::*act)(char state);   // the next state
    };
    static constexpr Row rows[] = {
        {'R', 0, Seq::any, &Session::nak},
        {'R', 'S', Seq::any, &Session::accept_init},       // Send-Init: answer with our parameters
        {'R', 'E', Seq::any, &Session::remote_error},
        {'F', 0, Seq::any, &Session::nak},
        {'F', 'F', Seq::current, &Session::open_file},     // file header
        {'F', 'S', Seq::any, &Session::repeat_init},       // our answer to Send-Init was lost
        {'F', 'Z', Seq::any, &Session::repeat_ack},        // our answer to end of file was lost
        {'F', 'B', Seq::current, &Session::end_of_batch},
        {'F', 'D', Seq::any, &Session::late_repeat},       // a window's repeat overtaken by our answer
        {'F', 'E', Seq::any, &Session::remote_error},
        {'D', 0, Seq::any, &Session::nak},
        {'D', 'D', Seq::current, &Session::write_data},
        {'D', 'D', Seq::any, &Session::repeat_ack},        // our answer to data was lost
        {'D', 'F', Seq::any, &Session::repeat_ack},        // our answer to the file header was lost
        {'D', 'Z', Seq::current, &Session::close_file},    // end of file
        {'D', 'E', Seq::any, &Session::remote_error},
    };
    if (tries_++ > max_tries)
        return 'A';
    const uint8_t type = link.read(in_);
    if (link.line().aborted())
        return state;                     // the machine ends; nothing more to answer
    for (const Row &r : rows)
        if (r.state == state && r.type == type && (r.seq == Seq::any || in_.seq == seq_))
            return (this->*r.act)(state);
    return 'A';
}

char Session::nak(char state)
{
    link.send('N', seq_, nullptr, 0);
    return state;
}

char Session::accept_init(char)
{
    read_params(p, in_.data, in_.len);
    fill_defaults(p);
    field_len_ = build_params(p, field_);
    seq_ = in_.seq;
    ack(seq_, field_, field_len_, 1);
    p.check_in_use = p.check_wanted;
    old_tries_ = tries_;
    advance();
    return 'F';
}

// A packet the far end repeats because our answer was lost is answered again, a limited number
// of times; anything older than the previous packet means the two ends lost each other.
char Session::repeat_answer(char state, bool with_params)
{
    if (old_tries_++ > max_tries)
        return 'A';
    if (in_.seq != (seq_ + 63) % 64)
        return 'A';
    if (with_params) {
        field_len_ = build_params(p, field_);
        ack(in_.seq, field_, field_len_, 1);
    } else {
        ack(in_.seq);
    }
    tries_ = 0;
    return state;
}

// With packets in flight the sender may repeat a data packet whose answer is on its way; only
// numbers the last window and its end of file can have used are answered.
char Session::late_repeat(char state)
{
    const int back = (seq_ - in_.seq + 64) % 64;
    if (p.window <= 1 || p.streaming || back == 0 || back > p.window + 2)
        return 'A';
    ack(in_.seq);
    return state;
}

char Session::repeat_init(char state) { return repeat_answer(state, true); }
char Session::repeat_ack(char state) { return repeat_answer(state, false); }

char Session::open_file(char)
{
    const std::string announced = decode_text(p, in_.data, in_.len);
    const std::string path = output_path(announced);
    path_ = path;
    file_ = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
    if (!file_) {
        error("Unable to Open '" + (path.empty() ? announced : path) + "'");
        return 'A';
    }
    report_.file_started(path.c_str(), -1);
    ack(seq_);
    old_tries_ = tries_;
    sink_.emplace(file_);
    decoder_.emplace(p, *sink_);
    packets_ = 0;
    advance();
    return p.window > 1 || p.streaming ? open_receive_window() : 'D';
}

char Session::write_data(char)
{
    if (!write_field(in_.data, in_.len))
        return 'A';
    ack(seq_);
    old_tries_ = tries_;
    advance();
    return 'D';
}

char Session::close_file(char)
{
    // The file is only complete once it is written out; a failure here must not be acknowledged.
    if (!decoder_->finish() || !close_current()) {
        error("File I/O Error");
        return 'A';
    }
    // "D" in the end of file: the sender gave this file up, so what arrived is not the file.
    if (in_.len > 0 && in_.data[0] == 'D')
        std::remove(path_.c_str());
    ack(seq_);
    advance();
    return 'F';
}

char Session::end_of_batch(char)
{
    ack(seq_);
    return 'C';
}

char Session::remote_error(char)
{
    error(decode_text(p, in_.data, in_.len).substr(0, message_size - 1));
    return 'A';
}

// Where a received file goes: its announced name reduced to its last component, Kermit's
// upper-case normal form in lower case, inside the receive directory; an existing name gets one
// character changed. Empty when the name is unusable or every changed name exists too.
std::string Session::output_path(const std::string &announced) const
{
    const std::string leaf = from_normal_form(received_file_name(announced));
    if (leaf.empty())
        return "";
    std::string prefix = directory_;
    if (!prefix.empty() && prefix.back() != '/' && prefix.back() != '\\')
        prefix += '/';
    std::string path = prefix + leaf;
    const size_t dot = leaf.find('.');
    const size_t at = prefix.size() + (dot == std::string::npos || dot == 0 ? leaf.size() - 1 : dot - 1);
    std::error_code ec;
    for (int code = '0' - 1; code <= 255; ++code) {
        if (code >= '0')
            path[at] = char(code);
        if (!std::filesystem::exists(path, ec) && !ec)
            return path;
    }
    return "";
}

}  // namespace kermit
