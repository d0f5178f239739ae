// The Kermit send machine: Send-Init, then file header, data and end of file per file, then break.
#include <cstring>
#include <filesystem>

#include "transfer/kermit/session.h"

namespace kermit {

namespace {

// The name the far end sees: without the directory.
const char *leaf_name(const char *path)
{
    const char *leaf = path;
    for (const char *c = path; *c; ++c)
        if (*c == '/' || *c == '\\' || *c == ':')
            leaf = c + 1;
    return leaf;
}
}  // namespace

transfer::Result Session::send_files(const char *first_name, bool typed, bool finish_after)
{
    std::snprintf(name_, sizeof name_, "%s", first_name);
    typed_ = typed;
    p.check_wanted = 3;                       // asked for; the receiver's answer decides
    seq_ = 0;
    tries_ = 0;
    return run('S', &Session::send_step, finish_after);
}

// One packet out, one answer in. An answer acknowledges when it is a Y with our number or an
// N for the next one (the receiver already has ours and wants the next).
char Session::send_step(char state)
{
    struct Row {
        char state;
        char (Session::*send)();          // sends the packet of the state; 0, or the state to go to
        char (Session::*acked)();         // the next state once it is acknowledged
    };
    static constexpr Row rows[] = {
        {'S', &Session::send_init, &Session::init_acked},            // Send-Init, parameters both ways
        {'F', &Session::send_file_header, &Session::header_acked},   // file header
        {'D', &Session::send_data, &Session::data_acked},            // data
        {'Z', &Session::send_eof, &Session::eof_acked},              // end of file
        {'B', &Session::send_break, &Session::break_acked},          // end of transmission
    };
    if (state == 'W')
        return window_step();
    const Row *row = nullptr;
    for (const Row &r : rows)
        if (r.state == state)
            row = &r;
    if (tries_++ > max_tries)
        return 'A';
    if (char next = (this->*row->send)())
        return next;
    uint8_t type;
    do
        type = link.read(in_);
    while (late_answer(type));
    const bool acked = (type == 'Y' && in_.seq == seq_) ||
                       (state != 'S' && type == 'N' && in_.seq == (seq_ + 1) % 64);
    if (acked)
        return (this->*row->acked)();
    if (type == 'E')
        return remote_error(state);
    if (type == 0 || type == 'N' || type == 'Y')
        return state;                     // resend
    return 'A';
}

// An answer to a packet of the window just closed, overtaken by the next packet: passed over.
bool Session::late_answer(uint8_t type) const
{
    const int back = (seq_ - in_.seq + 64) % 64;
    return p.window > 1 && !p.streaming && (type == 'Y' || type == 'N') && back > 0 && back <= p.window + 2;
}

char Session::send_init()
{
    link.flush();
    field_len_ = build_params(p, field_);
    link.send('S', seq_, field_, field_len_, 1);
    return 0;
}

char Session::init_acked()
{
    read_params(p, in_.data, in_.len);
    fill_defaults(p);
    p.check_in_use = p.check_wanted;
    advance();
    return 'F';
}

char Session::send_file_header()
{
    if (!file_) {
        file_ = std::fopen(name_, "rb");
        if (!file_) {
            error(std::string("Unable to Open '") + name_ + "'");
            return 'A';
        }
        packets_ = 0;
        std::error_code ec;
        const auto size = std::filesystem::file_size(name_, ec);
        size_ = ec ? 0 : long(size);
        report_.file_started(name_, size_);
        source_.emplace(file_);
        encoder_.emplace(p, *source_);
    }
    field_len_ = encode_text(p, leaf_name(name_), field_);
    link.send('F', seq_, field_, field_len_);
    return 0;
}

char Session::header_acked()
{
    advance();
    if (p.window > 1 || p.streaming)
        return open_send_window();
    field_len_ = encoder_->fill(field_);
    if (field_len_ == Encoder::read_error) {
        error("File I/O Error");
        return 'A';
    }
    // An empty file is a header and an end of file, as the receiving side expects.
    return field_len_ == Encoder::end_of_data ? 'Z' : 'D';
}

char Session::send_data()
{
    link.send('D', seq_, field_, field_len_);
    return 0;
}

char Session::data_acked()
{
    advance();
    ++packets_;
    report_.progress(encoder_->bytes_taken, size_);
    message_.packet_done(report_, packets_);
    field_len_ = encoder_->fill(field_);
    if (field_len_ == Encoder::read_error) {   // a file that fails midway must not pass as sent
        error("File I/O Error");
        return 'A';
    }
    return field_len_ == Encoder::end_of_data ? 'Z' : 'D';
}

char Session::send_eof()
{
    link.send('Z', seq_, nullptr, 0);
    return 0;
}

char Session::eof_acked()
{
    advance();
    close_current();
    const int more = typed_ ? wc_getnext(name_) : fl_getnext(name_);
    return more ? 'F' : 'B';
}

char Session::send_break()
{
    link.send('B', seq_, nullptr, 0);
    return 0;
}

char Session::break_acked()
{
    advance();
    return 'C';
}

}  // namespace kermit
