// A protocol block on a scripted line: bytes the far end sends, bytes we sent, a far end that
// answers when the line runs dry, and a count of live allocations.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/bplus/checks.h"
#include "transfer/bplus/packet.h"

class ScriptedLine {
public:
    explicit ScriptedLine(int check_method = 0);
    ~ScriptedLine();

    ProtocolBlock &pb() { return *pb_; }
    void feed(std::string_view bytes) { incoming_.append(bytes); }
    std::string take_sent();
    int timeouts() const { return timeouts_; }
    int live_blocks() const { return live_; }
    // Runs whenever a read finds nothing to read, before it times out.
    std::function<void(ScriptedLine &)> when_dry;
    bool stop = false;          // what the stopping hook reports
    std::vector<int> receive_errors, transmit_errors;   // the status code of each report

private:
    ProtocolBlock *pb_;
    std::string incoming_, sent_;
    size_t read_at_ = 0;
    int timeouts_ = 0;
    int live_ = 0;
};

// A packet as the far end frames it: default quote set, the given check method.
std::string frame(int sequence, std::string_view data, int check_method = 0);
inline std::string ack(int digit) { return std::string{char(DLE), char('0' + digit)}; }
