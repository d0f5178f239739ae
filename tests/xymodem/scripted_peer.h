// Far ends for the XMODEM/YMODEM tests that reply from a script as the engine's bytes come in
// and keep everything the engine sent: on the scripted line (its own clock, time-outs pass in no
// time) for the engines, and on the serial port for the entries the dialogs and scripts call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/comm.h"
#include "tests/support/scripted_line.h"
#include "tests/support/transfer_port.h"

// After `after` more bytes from the engine, `reply` is put on the line.
struct PeerStep {
    size_t after;
    std::string reply;
};

// Plays the steps against what the engine wrote; answers whether replies were due.
struct PeerScript {
    std::vector<PeerStep> steps;
    size_t next = 0, counted = 0;
    std::string due(size_t written)
    {
        std::string replies;
        counted += written;
        while (next < steps.size() && counted >= steps[next].after) {
            counted -= steps[next].after;
            replies += steps[next++].reply;
        }
        return replies;
    }
};

class StepLine : public transfer_test::ScriptedLine {
public:
    explicit StepLine(std::vector<PeerStep> steps, std::string first = "")
    {
        script_.steps = std::move(steps);
        say(first);
    }
    std::string sent;                    // everything the engine wrote
    int abort_value = 0;                 // what aborted() answers once `abort_after` bytes were sent
    size_t abort_after = 0;
    int aborted() const override { return abort_value && sent.size() >= abort_after ? abort_value : 0; }
    bool refuses = false;                // takes no block: a host that stopped reading
    int refused = 0;                     // blocks refused
    void write(const uint8_t *bytes, int n) override
    {
        if (!refuses)
            transfer_test::ScriptedLine::write(bytes, n);
        else
            ++refused;
    }
    bool write_failed() const override { return refuses; }
private:
    void heard(const uint8_t *bytes, int n) override
    {
        sent.append(reinterpret_cast<const char *>(bytes), size_t(n));
        say(script_.due(size_t(n)));
    }
    PeerScript script_;
};

class ScriptedPeer : public LoopbackDevice {
public:
    PeerScript script;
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
        incoming += script.due(size_t(n));
        return n;
    }
};

// The port opened on a scripted peer; closed again at the end.
struct PeerLine {
    ScriptedPeer *peer;
    explicit PeerLine(std::vector<PeerStep> steps, std::string first = "")
    {
        auto device = std::make_unique<ScriptedPeer>();
        peer = device.get();
        peer->script.steps = std::move(steps);
        peer->incoming = std::move(first);
        open_transfer_port(std::move(device), Protocol::xmodem, false);
    }
    ~PeerLine() { close_port(); }
};
