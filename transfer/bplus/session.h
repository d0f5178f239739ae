// State kept while B-Plus is switched on, shared by the binding's files: the protocol block on
// the port, the dialog that shows the transfer, and the report and files the engines use there.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "transfer/bplus/engine.h"
#include "transfer/bplus/interface.h"

struct BpSession {
    ProtocolBlock *protocol = nullptr;
    InterfaceBlock *iface = nullptr;
    Window dialog = no_window;          // dialog 250 while it is open
    Window owner = no_window;           // owns the boxes shown while no dialog is open
    long total = 0;                     // the size the progress was last shown against
    int last_percent = 0;
    char announced[64] = {};
};
extern BpSession bp_session;

// The engines' report on the port: the dialog's controls and message line while dialog 250 is
// open (line errors included), boxes titled "B-Plus" while it is not.
transfer::Report &bp_session_report();
transfer::Line &bp_session_line();

// The file hooks of the interface block (the engines' files on disk) and the protocol block.
void bp_fill_interface(InterfaceBlock &ib, ProtocolBlock *pb);
