// A ZMODEM sending far end for receiver tests: every hex header the receiver sends is answered
// with the next reply of the script, so a hostile sender can say exactly what it likes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/comm.h"
#include "tests/support/transfer_port.h"
#include "tests/zmodem/frame_writer.h"

struct SenderReply {
    std::string bytes;
    bool hang_up = false;              // the carrier drops after these bytes
    bool close = false;                // the line closes after these bytes (a pty's far end exits)
};

class ScriptedSender : public LoopbackDevice {
public:
    std::vector<SenderReply> replies;
    bool serial_port = false;          // stands for a real port, paced by its speed
    std::vector<int> heard;            // types of the receiver's headers, in order
    std::vector<uint32_t> positions;   // and the position each carried
    std::function<void()> on_header;   // called as each of them is heard

    bool is_serial_port() const override { return serial_port; }
    int read(std::span<uint8_t> into) override
    {
        return closed_ && incoming.empty() ? -1 : LoopbackDevice::read(into);
    }
    int write(std::span<const uint8_t> bytes) override
    {
        int n = LoopbackDevice::write(bytes);
        for (size_t at; (at = sent.find("**\x18" "B", scanned_)) != std::string::npos && at + 14 <= sent.size();) {
            scanned_ = at + 4;
            heard.push_back(std::stoi(sent.substr(at + 4, 2), nullptr, 16));
            const uint32_t p = uint32_t(std::stoul(sent.substr(at + 6, 8), nullptr, 16));
            positions.push_back((p >> 24) | ((p >> 8) & 0xFF00) | ((p << 8) & 0xFF0000) | (p << 24));
            if (on_header)
                on_header();
            if (next_ < replies.size()) {
                incoming += replies[next_].bytes;
                closed_ = replies[next_].close;
                carrier_on = !replies[next_++].hang_up;
            }
        }
        return n;
    }

private:
    size_t scanned_ = 0, next_ = 0;
    bool closed_ = false;
};

// The port opened on a scripted sender; closed again at the end.
struct SenderLine {
    ScriptedSender *peer;
    // A pty or TCP line has no carrier to watch: only its closing tells that the far end went.
    explicit SenderLine(std::vector<SenderReply> replies, bool serial_port = false, bool watch_carrier = true)
    {
        auto device = std::make_unique<ScriptedSender>();
        peer = device.get();
        peer->replies = std::move(replies);
        peer->serial_port = serial_port;
        open_transfer_port(std::move(device), Protocol::zmodem, watch_carrier);
    }
    ~SenderLine() { close_port(); }
};
