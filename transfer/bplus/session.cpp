// Switching B-Plus on and off with the protocol block on the port, the answers to ENQ and
// ESC I, and dialog 250 for the host command that DLE 'B' starts.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "resources/ids.h"
#include "settings/settings.h"
#include "transfer/bplus/bplus.h"
#include "transfer/bplus/session.h"
#include "transfer/services.h"

BpSession bp_session;
DialogProc bp_dialog_proc = nullptr;

namespace {
// Memory for the protocol: a table of 100 blocks, as the packet layer's allocate hook promises.
std::array<void *, 100> blocks{};

void *allocate_block(size_t size)
{
    for (auto &entry : blocks)
        if (!entry) {
            entry = std::calloc(size ? size : 1, 1);
            return entry;
        }
    return nullptr;
}

void free_block(void *block)
{
    for (auto &entry : blocks)
        if (entry && entry == block) {
            std::free(entry);
            entry = nullptr;
            return;
        }
}

// Dialog 250 for the host's request; the engines run from its Start.
void serve(Window w, const bplus::Request &request)
{
    std::snprintf(bp_session.announced, sizeof bp_session.announced, "%s", request.name.c_str());
    xfer_protocol = Protocol::bplus;
    xfer_receiving = request.download ? 1 : 0;
    xfer_aborted = 0;
    modeless_dialog = no_window;
    if (bp_dialog_proc)
        dialog_box(dialog_bplus, w, bp_dialog_proc);
    modeless_dialog = no_window;
    bp_session.dialog = no_window;
}
}  // namespace

int bp_activate(Window w)
{
    if (!w)
        w = focus_window();
    auto *ib = new (std::nothrow) InterfaceBlock{};
    if (!ib) {
        message_beep();
        message_box(w, "LocalAlloc() Error!", "bp_activate()", mb_icon_stop);
        return 0;
    }
    ProtocolBlock *pb = BP_Create_PDB(allocate_block, free_block);
    if (!pb) {
        message_beep();
        message_box(w, "BP_Create_PDB() Error!", "bp_activate()", mb_icon_stop);
        delete ib;
        return 0;
    }
    bplus::attach(*pb, bp_session_line(), bp_session_report());
    bp_fill_interface(*ib, pb);
    bp_session.dialog = no_window;
    if (!bp_init(*pb, true, bp_speed_interval(settings.baud))) {
        message_box(w, "B-Plus Protocol Activation Failure!", "ORX", mb_icon_stop);
        bp_free_pdb(pb);
        delete ib;
        return 0;
    }
    bp_session.protocol = pb;
    bp_session.iface = ib;
    return 1;
}

void bp_deactivate()
{
    if (!bp_session.protocol)
        return;
    bp_release(*bp_session.protocol);
    bp_free_pdb(bp_session.protocol);
    delete bp_session.iface;
    bp_session.protocol = nullptr;
    bp_session.iface = nullptr;
}

bool bp_active() { return bp_session.protocol != nullptr; }
InterfaceBlock *bp_interface() { return bp_session.iface; }
void bp_set_transfer_dialog(Window dlg) { bp_session.dialog = dlg; }
const char *bp_announced_name() { return bp_session.announced; }

void bp_enq_reply()
{
    if (bp_session.protocol)
        bp_enq_reply(*bp_session.protocol);
}

void bp_ident_reply()
{
    if (bp_session.protocol)
        bp_ident_reply(*bp_session.protocol);
}

int bp_host_command(Window w, InterfaceBlock *ib)
{
    if (!ib)
        return 0;
    bp_session.owner = w;
    auto served = bplus::host_command(bp_session_line(), bp_session_report(), *ib->protocol,
                                      [w](const bplus::Request &request) { serve(w, request); });
    return served == transfer::Result::ok ? 1 : 0;
}
