// The telnet option machine for a terminal: decoding and encoding of the byte stream, option
// negotiation without loops, terminal type, window size and the serial port control option.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/comm.h"

namespace telnet {

constexpr uint8_t IAC = 255;    // interpret as command
constexpr uint8_t DONT = 254;   // demand the other side stop an option
constexpr uint8_t DO = 253;     // ask the other side to use an option
constexpr uint8_t WONT = 252;   // refuse or stop an option on our side
constexpr uint8_t WILL = 251;   // offer an option on our side
constexpr uint8_t SB = 250;     // subnegotiation begins
constexpr uint8_t GA = 249;     // go ahead
constexpr uint8_t BRK = 243;    // break
constexpr uint8_t NOP = 241;    // no operation
constexpr uint8_t SE = 240;     // subnegotiation ends

constexpr uint8_t BINARY = 0;   // RFC 856
constexpr uint8_t ECHO = 1;     // RFC 857
constexpr uint8_t SGA = 3;      // suppress go ahead, RFC 858
constexpr uint8_t TTYPE = 24;   // terminal type, RFC 1091
constexpr uint8_t NAWS = 31;    // window size, RFC 1073
constexpr uint8_t COM_PORT = 44;  // serial port control, RFC 2217

// Serial port control commands (client to server; the server answers with the code + 100).
constexpr uint8_t SET_BAUDRATE = 1, SET_DATASIZE = 2, SET_PARITY = 3, SET_STOPSIZE = 4, SET_CONTROL = 5,
                  NOTIFY_LINESTATE = 6, NOTIFY_MODEMSTATE = 7, FLOWCONTROL_SUSPEND = 8,
                  FLOWCONTROL_RESUME = 9, SET_LINESTATE_MASK = 10, SET_MODEMSTATE_MASK = 11, PURGE_DATA = 12;
constexpr uint8_t server_code = 100;
constexpr uint8_t modem_carrier = 0x80, modem_carrier_delta = 0x08;   // NOTIFY-MODEMSTATE bits

}  // namespace telnet

class TelnetProtocol {
public:
    // `com_port`: offer the serial port control option and drive the remote port with it.
    explicit TelnetProtocol(bool com_port);

    // Queues our opening requests.
    void start();
    // Bytes from the network in; the data bytes among them are appended to `data`.
    void receive(std::span<const uint8_t> in, std::vector<uint8_t> &data);
    // Encodes data for the network; appends it to `out`.
    void encode(std::span<const uint8_t> bytes, std::vector<uint8_t> &out);
    // Encoded size of one data byte (1 or 2), so a writer can count what went out.
    size_t encoded_size(uint8_t byte) const;
    // Negotiation and control bytes waiting to go to the network.
    std::vector<uint8_t> take_output();

    void set_terminal_type(const std::string &name);
    void set_window_size(int rows, int columns);
    void send_break(bool on);
    void set_dtr(bool on);
    void set_rts(bool on);
    void configure(const LineSettings &line);
    void purge_received();

    bool enabled_here(uint8_t option) const { return us_[option].state == Q::yes; }
    bool enabled_there(uint8_t option) const { return him_[option].state == Q::yes; }
    // True once every request of ours has had its answer.
    bool settled() const;
    bool answered() const { return answered_; }
    bool carrier() const { return carrier_; }
    bool output_suspended() const { return suspended_; }

private:
    enum class Q : uint8_t { no, yes, want_no, want_yes };
    struct Side { Q state = Q::no; bool opposite = false; };
    enum class In : uint8_t { data, iac, verb, sb, sb_iac };

    bool accept_here(uint8_t option) const;
    bool accept_there(uint8_t option) const;
    void request_here(uint8_t option);
    void request_there(uint8_t option);
    void on_verb(uint8_t verb, uint8_t option);
    void became_enabled_here(uint8_t option);
    void subnegotiation();
    void com_port_message(uint8_t code, std::span<const uint8_t> value);
    void command(uint8_t verb, uint8_t option) { out_.insert(out_.end(), {telnet::IAC, verb, option}); }
    void sub(uint8_t option, std::span<const uint8_t> body);
    void com(uint8_t code, std::span<const uint8_t> value);
    void send_window_size();
    void send_line_settings();
    void send_modem_lines();

    bool com_port_;
    std::array<Side, 256> us_{}, him_{};
    std::vector<uint8_t> out_;
    In in_ = In::data;
    uint8_t verb_ = 0;
    bool after_cr_ = false;              // a CR came in while the server sends NVT text
    std::vector<uint8_t> sb_;
    bool sb_overflow_ = false;
    bool answered_ = false;
    bool carrier_ = true;
    bool suspended_ = false;
    bool type_asked_ = false;            // the server asked for the type before we knew it
    std::string terminal_type_;
    int rows_ = 24, columns_ = 80;
    LineSettings line_{};
    bool line_known_ = false, line_sent_ = false;
    LineSettings sent_{};
    bool dtr_ = true, rts_ = true;
};
