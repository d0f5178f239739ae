// What the Kermit send and receive machines share: files, errors, endings, the finish exchange.
#include "transfer/kermit/session.h"

#include <cstring>

namespace kermit {

int FileSource::read(uint8_t *into, int n)
{
    const size_t got = std::fread(into, 1, size_t(n), file_);
    return got == 0 && std::ferror(file_) ? read_error : int(got);
}

bool FileSink::write(const uint8_t *bytes, int n)
{
    return std::fwrite(bytes, 1, size_t(n), file_) == size_t(n);
}

Session::Session(Line &line, transfer::Report &report, bool binary) : link(line, p), report_(report)
{
    p.binary = binary;
}

void Session::advance()
{
    tries_ = 0;
    seq_ = (seq_ + 1) % 64;
}

void Session::ack(int seq, const uint8_t *data, int len, int check_type)
{
    link.send('Y', seq, data, len, check_type ? check_type : p.check_in_use);
}

// Errors are shown on the message line and told to the far end.
void Session::error(const std::string &text)
{
    const std::string shown = text.substr(0, message_size - 1);
    message_.show(report_, shown.c_str(), packets_);
    uint8_t data[data_buffer_size];
    const int n = encode_text(p, shown, data);
    link.send('E', seq_, data, n);
}

bool Session::close_current()
{
    if (!file_)
        return true;
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    encoder_.reset();
    source_.reset();
    decoder_.reset();
    sink_.reset();
    return ok;
}

transfer::Result Session::end_failed()
{
    close_current();
    error("Aborted");
    return transfer::Result::failed;
}

transfer::Result Session::run(char state, char (Session::*step)(char), bool finish_after)
{
    // Every step sends a packet, which pumps the window; a far end that hangs up right after
    // the last answer has not aborted anything.
    for (;;) {
        state = (this->*step)(state);
        if (state == 'C' || state == 'A')
            break;
        if (link.line().aborted())
            return end_aborted();
    }
    if (state == 'A')
        return end_failed();
    if (finish_after) {
        link.line().wait_quarters(8);
        finish();
    }
    return transfer::Result::ok;
}

transfer::Result Session::end_aborted()
{
    close_current();                         // a partly received file stays on disk
    if (link.line().aborted() < 0) {
        report_.failure("Kermit", "Carrier Lost!", transfer::Severity::stop);
    } else {
        error("Aborted by User");
    }
    return transfer::Result::aborted;
}

// A command starts a new transaction: sequence number 0 and the type-1 check, which is what a
// server back in its command loop after a transfer expects.
bool Session::finish()
{
    const uint8_t command = 'F';
    p.check_in_use = 1;
    seq_ = 0;
    link.send('G', seq_, &command, 1);
    return link.read(in_) == 'Y' && in_.seq == seq_;
}

}  // namespace kermit
