// A far end for engine tests: replies from a script as the engine's bytes come in, and keeps
// everything the engine sent.
#pragma once

#include <memory>
#include <string>
#include <vector>
#include "platform/comm.h"
#include "tests/support/transfer_port.h"
#include "transfer/xymodem/line.h"

// After `after` more bytes from the engine, `reply` is put on the line.
struct PeerStep {
    size_t after;
    std::string reply;
};

class ScriptedPeer : public LoopbackDevice {
public:
    std::vector<PeerStep> steps;
    size_t next = 0, counted = 0;
    int dtr_drops = 0;                   // hang-ups by DTR
    void set_dtr(bool on) override
    {
        if (dtr && !on)
            ++dtr_drops;
        LoopbackDevice::set_dtr(on);
    }
    int write(std::span<const uint8_t> bytes) override
    {
        int n = LoopbackDevice::write(bytes);
        counted += size_t(n);
        while (next < steps.size() && counted >= steps[next].after) {
            counted -= steps[next].after;
            incoming += steps[next++].reply;
        }
        return n;
    }
};

// The port opened on a scripted peer, with fast seconds; closed again at the end.
struct PeerLine {
    ScriptedPeer *peer;
    explicit PeerLine(std::vector<PeerStep> steps, std::string first = "")
    {
        auto device = std::make_unique<ScriptedPeer>();
        peer = device.get();
        peer->steps = std::move(steps);
        peer->incoming = std::move(first);
        open_transfer_port(std::move(device), Protocol::xmodem, false);
        xymodem::second_ms = 20;
    }
    ~PeerLine()
    {
        close_port();
        xymodem::second_ms = 1000;
    }
};
