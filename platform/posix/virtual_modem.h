// A virtual Hayes modem: AT commands, result codes, the "+++" guard time, DTR hang-up, and a
// phone book that maps dialled numbers to outcomes (busy, no answer, a TCP host, a local command).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "platform/comm.h"

// What dialling a number leads to.
struct DialOutcome {
    enum Kind { connect, busy, no_answer, no_dialtone, error } kind = no_answer;
    std::string target;      // for connect: "tcp:HOST:PORT", "telnet:HOST[:PORT]", "rfc2217:HOST:PORT" or "pty:COMMAND"
    int speed = 2400;        // reported in the CONNECT result
};

// Phone book lines: NUMBER OUTCOME [OUTCOME...]; outcomes are used in turn on repeated dials,
// the last one repeating. OUTCOME: busy | noanswer | nodialtone | error | [SPEED@]tcp:HOST:PORT |
// [SPEED@]telnet:HOST[:PORT] | [SPEED@]rfc2217:HOST:PORT | [SPEED@]pty:COMMAND (a command takes the rest of the line). '#' starts a comment line.
class PhoneBook {
public:
    bool load(const std::string &path);
    void add(const std::string &line);
    // The outcome of the n-th dial (from 0) of `number`; digits only are compared.
    DialOutcome outcome(const std::string &number, int n) const;
private:
    struct Entry { std::string digits; std::vector<DialOutcome> outcomes; };
    std::vector<Entry> entries_;
};

// The command interpreter and escape detector, without any descriptors: bytes from the terminal
// in, bytes for the terminal out; `connect` opens the far end and `hangup` closes it.
class ModemCore {
public:
    std::function<bool(const DialOutcome &)> connect;   // true when the far end opened
    std::function<void()> hangup;
    PhoneBook book;

    // Bytes the terminal sent; returns what goes on to the far end while online.
    std::string from_terminal(const std::string &bytes, uint32_t now_ms);
    // Called regularly: notices the end of the guard time after "+++".
    void tick(uint32_t now_ms);
    void far_end_lost();           // the far end closed: NO CARRIER
    void dtr(bool on);
    bool online() const { return online_; }
    bool carrier() const { return carrier_; }
    std::string take_output();     // bytes for the terminal
    int s_register(int n) const { return n >= 0 && n < 32 ? s_[n] : 0; }
    static constexpr uint32_t ring_ms = 2000;   // from the dial command to its result

private:
    void command_line(const std::string &line);
    bool execute(const std::string &cmd);
    void result(int code, const char *text);
    void dial(const std::string &number);
    void finish_dial(const DialOutcome &o);
    void go_offline_hang_up();

    std::string out_;
    std::string line_;
    bool echo_ = true, verbose_ = true, quiet_ = false;
    bool online_ = false, carrier_ = false;
    int s_[32] = {0, 0, 43, 13, 10, 8, 2, 50, 2, 6, 14, 95, 50};   // S2 '+', S3 CR, S12 guard 1 s
    uint32_t now_ = 0;
    uint32_t last_data_ms_ = 0;    // the last byte from the terminal while online
    int plus_count_ = 0;
    uint32_t plus_ms_ = 0;
    std::map<std::string, int> dials_;
    bool dialling_ = false;        // the result comes after the ringing time
    uint32_t dial_due_ms_ = 0;
    DialOutcome dialled_;
};

std::unique_ptr<CommDevice> open_modem_device(const std::string &book_path, int &error);
