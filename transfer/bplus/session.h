// State kept while B-Plus is switched on, shared by the session, file hooks and engines.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "transfer/bplus/interface.h"
#include "transfer/bplus/packet.h"

struct BpSession {
    ProtocolBlock *protocol = nullptr;
    InterfaceBlock *iface = nullptr;
    Window dialog = no_window;          // dialog 250 while it is open
    Window owner = no_window;           // owns the boxes shown while no dialog is open
    unsigned long byte_count = 0;
    long total = 0;
    int last_percent = 0;
    char announced[64] = {};
};
extern BpSession bp_session;

// The hooks of the interface block: files and questions (bp_fill_files), progress and messages.
void bp_fill_files(InterfaceBlock &ib);
void bp_fill_interface(InterfaceBlock &ib, ProtocolBlock *pb);
// The hooks of the protocol block: the serial line, memory and line-error reports.
void bp_fill_protocol_hooks(ProtocolBlock &pb);
// Bytes between idle-hook calls for a line speed.
int bp_speed_interval(int baud);
