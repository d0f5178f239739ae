// The scripted line and the far end's framing used by the packet-layer tests.
#include "tests/bplus/line_fixture.h"

#include <cstdlib>

ScriptedLine::ScriptedLine(int check_method)
{
    auto allocate = [this](size_t size) -> void * {
        ++live_;
        return std::calloc(size, 1);
    };
    auto release = [this](void *block) {
        --live_;
        std::free(block);
    };
    pb_ = BP_Create_PDB(allocate, release);
    pb_->hooks.read_byte = [this](int) {
        if (read_at_ == incoming_.size() && when_dry)
            when_dry(*this);
        if (read_at_ == incoming_.size()) {
            ++timeouts_;
            return -1;
        }
        return int(uint8_t(incoming_[read_at_++]));
    };
    pb_->hooks.write_byte = [this](uint8_t b) {
        sent_.push_back(char(b));
        return 1;
    };
    pb_->hooks.receive_error = [this](const ProtocolBlock &b) { receive_errors.push_back(b.status); };
    pb_->hooks.transmit_error = [this](const ProtocolBlock &b) { transmit_errors.push_back(b.status); };
    pb_->hooks.stopping = [this] { return stop; };
    bp_init(*pb_, true, 5);
    pb_->check_method = check_method;
}

ScriptedLine::~ScriptedLine()
{
    bp_release(*pb_);
    bp_free_pdb(pb_);
}

std::string ScriptedLine::take_sent()
{
    std::string s;
    s.swap(sent_);
    return s;
}

namespace {
void put_quoted(std::string &out, uint8_t b)
{
    static const std::string_view quoted("\x03\x05\x10\x11\x13\x15", 6);
    if (b < 0x20 && quoted.find(char(b)) != std::string_view::npos) {
        out.push_back(char(DLE));
        out.push_back(char(b + 0x40));
    } else {
        out.push_back(char(b));
    }
}
}  // namespace

std::string frame(int sequence, std::string_view data, int check_method)
{
    std::string out{char(DLE), 'B', char('0' + sequence)};
    uint16_t check = check_method ? bp_crc_start : 0;
    auto feed = [&](uint8_t b) {
        check = check_method ? bp_crc_update(check, b) : bp_checksum_update(uint8_t(check), b);
    };
    feed(uint8_t('0' + sequence));
    for (char c : data) {
        put_quoted(out, uint8_t(c));
        feed(uint8_t(c));
    }
    out.push_back(char(ETX));
    feed(ETX);
    if (check_method) {
        put_quoted(out, uint8_t(check >> 8));
        put_quoted(out, uint8_t(check));
    } else {
        put_quoted(out, uint8_t(check));
    }
    return out;
}
