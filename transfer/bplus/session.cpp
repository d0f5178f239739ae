// Switching B-Plus on and off, the hooks bound to the line, memory and display, the answers
// to ENQ and ESC I, and the host command that DLE 'B' starts.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "settings/settings.h"
#include "platform/clock.h"
#include "serial/port.h"
#include "transfer/bplus/bplus.h"
#include "transfer/bplus/session.h"
#include "transfer/file_lists.h"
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

int read_byte(int seconds)
{
    uint32_t start = get_tick_count();
    for (;;) {
        if (xfer_aborted)
            return -1;
        uint8_t byte;
        if (comm_read(&byte, 1) == 1)
            return byte;
        if (get_tick_count() - start >= uint32_t(seconds) * 1000u)
            return -1;
        xfer_pump();
    }
}

// A refused byte is tried again by the packet layer; pumping lets a lost carrier be noticed.
int write_byte(uint8_t byte)
{
    int sent = put_port(byte);
    if (!sent)
        xfer_pump();
    return sent;
}

void show(const char *text, unsigned icon)
{
    if (bp_session.dialog)
        xfer_message(bp_session.dialog, text);
    else
        message_box(bp_session.owner, text, "B-Plus", icon);
}

void report_line_error(const char *format, const ProtocolBlock &pb)
{
    char text[48];
    std::snprintf(text, sizeof text, format, unsigned(pb.status));
    show(text, mb_icon_exclamation);
}

int abort_test() { return xfer_aborted; }

void progress(long n)
{
    Window dlg = bp_session.dialog;
    if (!dlg)
        return;
    bp_session.byte_count += (unsigned long)n;
    xfer_show_count(dlg, long(bp_session.byte_count));
    if (bp_session.total <= 0)
        return;
    long long percent = (long long)bp_session.byte_count * 100 / bp_session.total;
    if (percent > 100)
        percent = 100;
    if (percent != bp_session.last_percent) {
        xfer_progress(dlg, long(bp_session.byte_count), bp_session.total);
        bp_session.last_percent = int(percent);
    }
}

void message(const char *text) { show(text, mb_icon_information); }

void start_of_file(const char *name)
{
    if (Window dlg = bp_session.dialog) {
        xfer_show_name(dlg, name);
        xfer_show_count(dlg, 0);
        xfer_message(dlg, "");
        xfer_progress_start(dlg);
    }
    bp_session.byte_count = 0;
    bp_session.total = 0;
    bp_session.last_percent = 0;
}

void set_total(long size) { bp_session.total = size; }
void status_notice(int, int, int) {}

// The name of a transfer request: bytes 3.., at most 63, cut to its last path component; a
// name all in upper case (the normal form hosts send) is kept in lower case, any other as sent.
bool take_announced_name(const ProtocolBlock &pb)
{
    int length = pb.received_length - 3;
    if (length > 63)
        length = 63;
    std::string name;
    for (int i = 0; i < length && pb.receive_buffer[3 + i]; ++i)
        name.push_back(char(pb.receive_buffer[3 + i]));
    std::string leaf = from_normal_form(received_file_name(name));
    std::snprintf(bp_session.announced, sizeof bp_session.announced, "%s", leaf.c_str());
    return !leaf.empty();
}

int transfer_request(Window w, InterfaceBlock &ib)
{
    ProtocolBlock &pb = *ib.protocol;
    auto byte = [&pb](int i) { return i < pb.received_length ? pb.receive_buffer[i] : 0; };
    uint8_t direction = byte(1), type = byte(2);
    if (direction != 'D' && direction != 'U') {
        bp_send_failure(pb, 'N', "Not implemented");
        ib.message("Invalid transfer direction");
        return 0;
    }
    if (type != 'A' && type != 'B') {
        bp_send_failure(pb, 'N', "Not implemented");
        ib.message("Invalid transfer type");
        return 0;
    }
    // A name with nothing left after its directory parts would leave the download directory.
    if (!take_announced_name(pb)) {
        bool down = direction == 'D';
        bp_send_failure(pb, down ? 'C' : 'M', down ? "Cannot create file " : "Cannot access file ");
        ib.message(down ? "Cannot create file " : "Cannot access file ");
        return 0;
    }
    if (direction == 'U')
        bp_send_ack(pb);
    xfer_protocol = Protocol::bplus;
    xfer_receiving = direction == 'D' ? 1 : 0;
    xfer_aborted = 0;
    modeless_dialog = no_window;
    if (bp_dialog_proc)
        dialog_box(250, w, bp_dialog_proc);
    modeless_dialog = no_window;
    bp_session.dialog = no_window;
    bp_init(pb, pb.send_ahead_wanted, 0);
    return 1;
}
}  // namespace

int bp_speed_interval(int baud)
{
    static constexpr struct { int baud, interval; } table[] = {
        {110, 5}, {300, 17}, {450, 21}, {1200, 89}, {1800, 129}, {2400, 160}, {4800, 234}, {9600, 346},
    };
    for (const auto &row : table)
        if (row.baud == baud)
            return row.interval;
    return 5;
}

void bp_fill_protocol_hooks(ProtocolBlock &pb)
{
    pb.hooks.read_byte = read_byte;
    pb.hooks.write_byte = write_byte;
    pb.hooks.transmit_error = [](const ProtocolBlock &b) { report_line_error("Transmit Error; Code = %u", b); };
    pb.hooks.receive_error = [](const ProtocolBlock &b) { report_line_error("Receive Error; Code = %u", b); };
    pb.hooks.stopping = [] { return xfer_aborted != 0; };
}

void bp_fill_interface(InterfaceBlock &ib, ProtocolBlock *pb)
{
    ib.protocol = pb;
    ib.abort_test = abort_test;
    ib.upload_progress = progress;
    ib.download_progress = progress;
    ib.message = message;
    ib.start_of_file = start_of_file;
    ib.set_total = set_total;
    ib.status_notice = status_notice;
    bp_fill_files(ib);
}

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
    bp_fill_protocol_hooks(*pb);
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
    ProtocolBlock &pb = *ib->protocol;
    pb.transport_limit = 0;
    bp_session.owner = w;
    for (bool lead_in_seen = true;; lead_in_seen = false) {
        if (!bp_get_packet(pb, lead_in_seen, true, false)) {
            ib->message("Remote is not responding");
            return 0;
        }
        switch (pb.received_length > 0 ? pb.receive_buffer[0] : 0) {
        case '+':
            if (!bp_negotiate(pb))
                return 0;
            break;
        case 'T':
            return transfer_request(w, *ib);
        default:
            ib->message("Unexpected packet type");
            bp_send_failure(pb, 'N', "Unexpected packet type");
            return 0;
        }
    }
}
