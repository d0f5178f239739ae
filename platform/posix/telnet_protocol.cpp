// The telnet option machine: one state per option and side as RFC 1143 lays it out, so that no
// answer is ever answered again; the NVT rules of RFC 854 for a side that refuses BINARY.
#include "platform/posix/telnet_protocol.h"

using namespace telnet;

namespace {

constexpr size_t sb_limit = 256;         // longer subnegotiations are not ours: dropped
constexpr uint8_t TTYPE_IS = 0, TTYPE_SEND = 1;
constexpr uint8_t purge_receive_buffer = 1;
// SET-CONTROL values
constexpr uint8_t flow_none = 1, flow_xon_xoff = 2, flow_hardware = 3, break_on = 5, break_off = 6,
                  dtr_on = 8, dtr_off = 9, rts_on = 11, rts_off = 12;

// What we ask for when the connection opens: 8-bit data both ways, no go-aheads, our type and size.
constexpr uint8_t opening_here[] = {BINARY, SGA, TTYPE, NAWS};
constexpr uint8_t opening_there[] = {BINARY, SGA};

void put_escaped(std::vector<uint8_t> &out, uint8_t b)
{
    out.push_back(b);
    if (b == IAC)
        out.push_back(IAC);
}

}  // namespace

TelnetProtocol::TelnetProtocol(bool com_port) : com_port_(com_port) {}

bool TelnetProtocol::accept_here(uint8_t option) const
{
    switch (option) {
    case BINARY: case SGA: case TTYPE: case NAWS: return true;
    case COM_PORT: return com_port_;
    default: return false;            // ECHO among them: the server echoes, not we
    }
}

bool TelnetProtocol::accept_there(uint8_t option) const
{
    return option == BINARY || option == SGA || option == ECHO;
}

void TelnetProtocol::start()
{
    for (uint8_t o : opening_here)
        request_here(o);
    if (com_port_)
        request_here(COM_PORT);
    for (uint8_t o : opening_there)
        request_there(o);
}

void TelnetProtocol::request_here(uint8_t option)
{
    Side &s = us_[option];
    if (s.state == Q::no) {
        s.state = Q::want_yes;
        command(WILL, option);
    } else if (s.state == Q::want_no) {
        s.opposite = true;
    }
}

void TelnetProtocol::request_there(uint8_t option)
{
    Side &s = him_[option];
    if (s.state == Q::no) {
        s.state = Q::want_yes;
        command(DO, option);
    } else if (s.state == Q::want_no) {
        s.opposite = true;
    }
}

bool TelnetProtocol::settled() const
{
    for (int o = 0; o < 256; ++o)
        for (const Side *s : {&us_[o], &him_[o]})
            if (s->state == Q::want_yes || s->state == Q::want_no)
                return false;
    return true;
}

// One answer or request of the other side, by the rules of RFC 1143 section 7.
void TelnetProtocol::on_verb(uint8_t verb, uint8_t option)
{
    const bool here = verb == DO || verb == DONT;
    const bool positive = verb == WILL || verb == DO;
    Side &s = here ? us_[option] : him_[option];
    const uint8_t yes = here ? WILL : DO, no = here ? WONT : DONT;
    const bool was_yes = s.state == Q::yes;
    if (positive) {
        switch (s.state) {
        case Q::no:
            if (here ? accept_here(option) : accept_there(option)) {
                s.state = Q::yes;
                command(yes, option);
            } else {
                command(no, option);
            }
            break;
        case Q::yes: break;
        case Q::want_no:
            s.state = s.opposite ? Q::yes : Q::no;    // a refusal answered by an agreement
            s.opposite = false;
            break;
        case Q::want_yes:
            if (s.opposite) {
                s.state = Q::want_no;
                s.opposite = false;
                command(no, option);
            } else {
                s.state = Q::yes;
            }
            break;
        }
    } else {
        switch (s.state) {
        case Q::no: break;
        case Q::yes:
            s.state = Q::no;
            command(no, option);
            break;
        case Q::want_no:
            if (s.opposite) {
                s.state = Q::want_yes;
                s.opposite = false;
                command(yes, option);
            } else {
                s.state = Q::no;
            }
            break;
        case Q::want_yes:
            s.state = Q::no;
            s.opposite = false;
            break;
        }
    }
    if (here && !was_yes && s.state == Q::yes)
        became_enabled_here(option);
}

void TelnetProtocol::became_enabled_here(uint8_t option)
{
    if (option == NAWS) {
        send_window_size();
    } else if (option == COM_PORT) {
        const uint8_t modem_mask = modem_carrier | modem_carrier_delta, line_mask = 0;
        com(SET_MODEMSTATE_MASK, {&modem_mask, 1});
        com(SET_LINESTATE_MASK, {&line_mask, 1});
        line_sent_ = false;
        send_line_settings();
        send_modem_lines();
    }
}

void TelnetProtocol::receive(std::span<const uint8_t> in, std::vector<uint8_t> &data)
{
    if (!in.empty())
        answered_ = true;
    for (uint8_t b : in) {
        switch (in_) {
        case In::data:
            if (b == IAC) {
                in_ = In::iac;
                break;
            }
            // Without BINARY from the server a bare CR comes as CR NUL (RFC 854): the NUL is not data.
            if (after_cr_ && b == 0) {
                after_cr_ = false;
                break;
            }
            after_cr_ = b == '\r' && !enabled_there(BINARY);
            data.push_back(b);
            break;
        case In::iac:
            in_ = In::data;
            if (b == IAC) {
                after_cr_ = false;
                data.push_back(IAC);
            } else if (b >= WILL) {
                verb_ = b;
                in_ = In::verb;
            } else if (b == SB) {
                sb_.clear();
                sb_overflow_ = false;
                in_ = In::sb;
            }                                  // GA, NOP, DM and the other commands mean nothing here
            break;
        case In::verb:
            on_verb(verb_, b);
            in_ = In::data;
            break;
        case In::sb:
            if (b == IAC)
                in_ = In::sb_iac;
            else if (sb_.size() < sb_limit)
                sb_.push_back(b);
            else
                sb_overflow_ = true;
            break;
        case In::sb_iac:
            if (b == IAC) {
                in_ = In::sb;
                if (sb_.size() < sb_limit)
                    sb_.push_back(IAC);
                else
                    sb_overflow_ = true;
                break;
            }
            if (!sb_overflow_)
                subnegotiation();
            in_ = In::data;
            if (b != SE) {                     // an unterminated subnegotiation: the command stands
                in_ = In::iac;
                receive({&b, 1}, data);
            }
            break;
        }
    }
}

void TelnetProtocol::subnegotiation()
{
    if (sb_.empty())
        return;
    const uint8_t option = sb_[0];
    std::span<const uint8_t> body(sb_.data() + 1, sb_.size() - 1);
    if (option == TTYPE && enabled_here(TTYPE) && !body.empty() && body[0] == TTYPE_SEND) {
        if (terminal_type_.empty()) {
            type_asked_ = true;
        } else {
            std::vector<uint8_t> is{TTYPE_IS};
            is.insert(is.end(), terminal_type_.begin(), terminal_type_.end());
            sub(TTYPE, is);
        }
    } else if (option == COM_PORT && enabled_here(COM_PORT) && !body.empty()) {
        com_port_message(body[0], body.subspan(1));
    }
}

void TelnetProtocol::com_port_message(uint8_t code, std::span<const uint8_t> value)
{
    switch (code) {
    case server_code + NOTIFY_MODEMSTATE:
        if (!value.empty())
            carrier_ = (value[0] & modem_carrier) != 0;
        break;
    case server_code + FLOWCONTROL_SUSPEND: suspended_ = true; break;
    case server_code + FLOWCONTROL_RESUME: suspended_ = false; break;
    default: break;                            // the server's echoes of our settings, line state
    }
}

void TelnetProtocol::sub(uint8_t option, std::span<const uint8_t> body)
{
    out_.insert(out_.end(), {IAC, SB, option});
    for (uint8_t b : body)
        put_escaped(out_, b);
    out_.insert(out_.end(), {IAC, SE});
}

void TelnetProtocol::com(uint8_t code, std::span<const uint8_t> value)
{
    if (!enabled_here(COM_PORT))
        return;
    std::vector<uint8_t> body{code};
    body.insert(body.end(), value.begin(), value.end());
    sub(COM_PORT, body);
}

size_t TelnetProtocol::encoded_size(uint8_t byte) const
{
    return byte == IAC || (byte == '\r' && !enabled_here(BINARY)) ? 2 : 1;
}

void TelnetProtocol::encode(std::span<const uint8_t> bytes, std::vector<uint8_t> &out)
{
    const bool binary = enabled_here(BINARY);
    for (uint8_t b : bytes) {
        put_escaped(out, b);
        if (b == '\r' && !binary)
            out.push_back(0);                  // CR NUL: a CR that is only a CR
    }
}

std::vector<uint8_t> TelnetProtocol::take_output()
{
    std::vector<uint8_t> out;
    out.swap(out_);
    return out;
}

void TelnetProtocol::set_terminal_type(const std::string &name)
{
    terminal_type_ = name;
    if (type_asked_ && !name.empty()) {
        type_asked_ = false;
        std::vector<uint8_t> is{TTYPE_IS};
        is.insert(is.end(), name.begin(), name.end());
        sub(TTYPE, is);
    }
}

void TelnetProtocol::set_window_size(int rows, int columns)
{
    if (rows == rows_ && columns == columns_)
        return;
    rows_ = rows;
    columns_ = columns;
    send_window_size();
}

void TelnetProtocol::send_window_size()
{
    if (!enabled_here(NAWS))
        return;
    const uint8_t size[] = {uint8_t(columns_ >> 8), uint8_t(columns_), uint8_t(rows_ >> 8), uint8_t(rows_)};
    sub(NAWS, size);
}

void TelnetProtocol::send_break(bool on)
{
    if (com_port_) {
        const uint8_t v = on ? break_on : break_off;
        com(SET_CONTROL, {&v, 1});
    } else if (on) {
        out_.insert(out_.end(), {IAC, BRK});
    }
}

void TelnetProtocol::set_dtr(bool on)
{
    dtr_ = on;
    const uint8_t v = on ? dtr_on : dtr_off;
    com(SET_CONTROL, {&v, 1});
}

void TelnetProtocol::set_rts(bool on)
{
    rts_ = on;
    const uint8_t v = on ? rts_on : rts_off;
    com(SET_CONTROL, {&v, 1});
}

void TelnetProtocol::send_modem_lines()
{
    const uint8_t dtr = dtr_ ? dtr_on : dtr_off, rts = rts_ ? rts_on : rts_off;
    com(SET_CONTROL, {&dtr, 1});
    if (!line_.rts_cts)                        // with hardware flow the server drives RTS itself
        com(SET_CONTROL, {&rts, 1});
}

void TelnetProtocol::configure(const LineSettings &line)
{
    line_ = line;
    line_known_ = true;
    send_line_settings();
}

// Sends the settings that differ from what the server was last told (all of them the first time).
void TelnetProtocol::send_line_settings()
{
    if (!line_known_ || !enabled_here(COM_PORT))
        return;
    const bool all = !line_sent_;
    if (all || line_.baud != sent_.baud) {
        const uint32_t b = uint32_t(line_.baud);
        const uint8_t v[] = {uint8_t(b >> 24), uint8_t(b >> 16), uint8_t(b >> 8), uint8_t(b)};
        com(SET_BAUDRATE, v);
    }
    if (all || line_.bits != sent_.bits) {
        const uint8_t v = uint8_t(line_.bits);
        com(SET_DATASIZE, {&v, 1});
    }
    if (all || line_.parity != sent_.parity) {
        const uint8_t v = uint8_t(line_.parity + 1);      // ours 0 none ... 4 space; theirs 1 ... 5
        com(SET_PARITY, {&v, 1});
    }
    if (all || line_.stop != sent_.stop) {
        const uint8_t v = line_.stop == 2 ? 2 : line_.stop == 1 ? 3 : 1;
        com(SET_STOPSIZE, {&v, 1});
    }
    if (all || line_.rts_cts != sent_.rts_cts || line_.xon_xoff != sent_.xon_xoff) {
        const uint8_t v = line_.rts_cts ? flow_hardware : line_.xon_xoff ? flow_xon_xoff : flow_none;
        com(SET_CONTROL, {&v, 1});
    }
    sent_ = line_;
    line_sent_ = true;
}

void TelnetProtocol::purge_received()
{
    const uint8_t v = purge_receive_buffer;
    com(PURGE_DATA, {&v, 1});
}
