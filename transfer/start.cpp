// Start of a transfer dialog: validation, the line state, the clock and the engine of each protocol.
#include <cstdio>
#include <string>

#include "config/settings.h"
#include "platform/dialog.h"
#include "serial/port.h"
#include "shell/wait.h"
#include "transfer/bplus/bplus.h"
#include "transfer/dialogs.h"
#include "transfer/kermit/kermit.h"
#include "transfer/services.h"
#include "transfer/xymodem/xymodem.h"
#include "transfer/zmodem/zmodem.h"

namespace {

// How the line is set up around an engine.
enum class LineState {
    untouched,      // Kermit Get, B-Plus
    no_flow,        // Kermit: only the flow setting changes
    prepared,       // xfer_line_prepare before, xfer_line_restore after
};

struct StartRow {
    int16_t protocol;
    bool receiving;
    LineState line;
    int (*engine)(Window dlg, const std::string &name);
};

bool checked(Window dlg, int id) { return is_dlg_button_checked(dlg, id); }

constexpr StartRow start_rows[] = {
    {0, false, LineState::no_flow, [](Window dlg, const std::string &) {
         int command = (kermit_binary ? kermit_send_binary : kermit_send_text) | (checked(dlg, 2113) ? kermit_then_finish : 0);
         return kermit_transfer(dlg, command, nullptr, xfer_list.c_str(), xfer_spec_typed);
     }},
    {0, true, LineState::no_flow, [](Window dlg, const std::string &name) {
         return kermit_transfer(dlg, kermit_binary ? kermit_receive_binary : kermit_receive_text, name.c_str(), nullptr, false);
     }},
    {4, true, LineState::untouched, [](Window dlg, const std::string &name) {
         int command = (kermit_binary ? kermit_get_binary : kermit_get_text) | (checked(dlg, 2113) ? kermit_then_finish : 0);
         return kermit_transfer(dlg, command, download_dir.c_str(), name.c_str(), false);
     }},
    {1, false, LineState::prepared, [](Window dlg, const std::string &) {
         return int(xmodem_send(dlg, xfer_path.c_str(), xfer_block_size));
     }},
    {1, true, LineState::prepared, [](Window dlg, const std::string &) {
         return int(xmodem_recv(dlg, xfer_path.c_str(), xmodem_crc ? 4 : 0));
     }},
    {2, false, LineState::prepared, [](Window dlg, const std::string &) {
         return int(ymodem_send(dlg, xfer_list.c_str(), xfer_spec_typed, xfer_block_size));
     }},
    {2, true, LineState::prepared, [](Window dlg, const std::string &) {
         return int(ymodem_recv(dlg, xfer_path.c_str(), checked(dlg, 2113) ? 1 : 0));
     }},
    {3, false, LineState::prepared, [](Window dlg, const std::string &) {
         return int(zput(dlg, xfer_list.c_str(), xfer_spec_typed));
     }},
    {3, true, LineState::prepared, [](Window dlg, const std::string &) {
         return int(zrecv(dlg, xfer_path.c_str(), zmodem_text));
     }},
    {8, true, LineState::untouched, [](Window, const std::string &) { return bplus_recv(xfer_path.c_str(), bp_interface()); }},
    {8, false, LineState::untouched, [](Window, const std::string &) { return bplus_send(xfer_path.c_str(), bp_interface()); }},
};

const StartRow *row_for(int16_t protocol, bool receiving)
{
    for (const auto &r : start_rows)
        if (r.protocol == protocol && r.receiving == receiving)
            return &r;
    return nullptr;
}

// The name field, checked and completed as each protocol needs; false when the dialog ends
// without a transfer.
bool take_name(Window dlg, std::string &name)
{
    name = dlg_item_text(dlg, id_file_name, 142);
    const bool uploading = !xfer_receiving && xfer_protocol != 8;
    if (uploading && xfer_protocol != 1) {
        if (xfer_spec_typed)
            xfer_list = name;
        if (xfer_protocol != 0 && xfer_spec_typed && name.empty()) {
            message_box(dlg, "No Filespec Present!", xfer_protocol == 2 ? "Ymodem" : "Zmodem",
                        mb_ok | mb_icon_exclamation);
            return false;
        }
        return true;
    }
    if (uploading && name.empty()) {
        message_box(dlg, "No File Name Specified!", "Xmodem", mb_ok | mb_icon_exclamation);
        return false;
    }
    if (xfer_protocol == 0 || xfer_protocol == 4)
        name = name.substr(0, 62);
    if (xfer_protocol == 1 && xfer_receiving && name.empty()) {
        name = "xmodem.tmp";
        set_dlg_item_text(dlg, id_file_name, name.c_str());
    }
    xfer_path = name;
    return true;
}

// From here on only Minimize and Abort are offered.
void show_running(Window dlg)
{
    for (int id : {2110, 2111, 2113, 2114, 2116})
        enable_dlg_item(dlg, id, false);
    set_default_button(dlg, 2, true);
    set_default_button(dlg, 1, false);
    set_dlg_item_text(dlg, 2, "Abort");
    set_focus(dlg_item(dlg, 2));
    if (checked(dlg, 2112)) {
        enable_dlg_item(dlg, 2112, false);
        enable_dlg_item(dlg, 1, false);
        show_window(dlg, Show::hide);
        show_window(get_owner(dlg), Show::minimize);
    } else {
        show_dlg_item(dlg, 2112, false);
        set_dlg_item_text(dlg, 1, "Minimize");
    }
}

}  // namespace

int start_transfer(Window dlg)
{
    const StartRow *row = row_for(xfer_protocol, xfer_receiving != 0);
    if (!row)
        return 1;
    if (xfer_protocol == 4 && dlg_item_text(dlg, id_file_name).empty())
        return 0;                          // Kermit Get needs a remote name; the dialog stays
    std::string name;
    if (!take_name(dlg, name))
        return 1;
    // XMODEM and YMODEM uploads need the line in shape before anything is shown as started.
    const bool prepared_first = !xfer_receiving && (xfer_protocol == 1 || xfer_protocol == 2);
    if (prepared_first && !xfer_line_prepare())
        return 1;
    show_running(dlg);

    const int16_t saved_flow = settings.flow;
    if (row->line == LineState::no_flow)
        settings.flow = 2;
    else if (row->line == LineState::prepared && !prepared_first)
        xfer_line_prepare();
    xfer_watch_carrier = carrier_detect();
    clock_start();
    set_timer(dlg, 2, 1000);

    const int result = row->engine(dlg, name);

    kill_timer(dlg, 2);
    if (row->line == LineState::no_flow)
        settings.flow = saved_flow;
    else if (row->line == LineState::prepared)
        xfer_line_restore();
    if (!xfer_receiving && !xfer_spec_typed && xfer_protocol != 8) {
        std::remove(xfer_list.c_str());
        xfer_list.clear();
    }
    if (result == 1 || result == 0)
        xfer_end(result, dlg, checked(dlg, 2114));
    return 1;
}
