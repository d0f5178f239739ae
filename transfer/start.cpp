// Start of a transfer dialog: validation, the line state, the clock and the engine of each protocol.
#include <cstdio>
#include <string>

#include "platform/dialog.h"
#include "runtime/wait.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "transfer/bplus/bplus.h"
#include "transfer/dialog_ids.h"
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
    Protocol protocol;
    bool receiving;
    LineState line;
    int (*engine)(Window dlg, const std::string &name);
};

bool checked(Window dlg, int id) { return is_dlg_button_checked(dlg, id); }

constexpr StartRow start_rows[] = {
    {Protocol::kermit, false, LineState::no_flow, [](Window dlg, const std::string &) {
         int command = (kermit_binary ? kermit_send_binary : kermit_send_text) | (checked(dlg, id_option_check) ? kermit_then_finish : 0);
         return kermit_transfer(dlg, command, nullptr, xfer_list.c_str(), xfer_spec_typed);
     }},
    {Protocol::kermit, true, LineState::no_flow, [](Window dlg, const std::string &name) {
         return kermit_transfer(dlg, kermit_binary ? kermit_receive_binary : kermit_receive_text, name.c_str(), nullptr, false);
     }},
    {Protocol::kermit_get, true, LineState::untouched, [](Window dlg, const std::string &name) {
         int command = (kermit_binary ? kermit_get_binary : kermit_get_text) | (checked(dlg, id_option_check) ? kermit_then_finish : 0);
         return kermit_transfer(dlg, command, download_dir.c_str(), name.c_str(), false);
     }},
    {Protocol::xmodem, false, LineState::prepared, [](Window dlg, const std::string &) {
         return int(xmodem_send(dlg, xfer_path.c_str(), xfer_block_size));
     }},
    {Protocol::xmodem, true, LineState::prepared, [](Window dlg, const std::string &) {
         return int(xmodem_recv(dlg, xfer_path.c_str(), xmodem_crc ? 4 : 0));
     }},
    {Protocol::ymodem, false, LineState::prepared, [](Window dlg, const std::string &) {
         return int(ymodem_send(dlg, xfer_list.c_str(), xfer_spec_typed, xfer_block_size));
     }},
    {Protocol::ymodem, true, LineState::prepared, [](Window dlg, const std::string &) {
         return int(ymodem_recv(dlg, xfer_path.c_str(), checked(dlg, id_option_check) ? 1 : 0));
     }},
    {Protocol::zmodem, false, LineState::prepared, [](Window dlg, const std::string &) {
         return int(zput(dlg, xfer_list.c_str(), xfer_spec_typed));
     }},
    {Protocol::zmodem, true, LineState::prepared, [](Window dlg, const std::string &) {
         return int(zrecv(dlg, xfer_path.c_str(), zmodem_text));
     }},
    {Protocol::bplus, true, LineState::untouched, [](Window, const std::string &) { return bplus_recv(xfer_path.c_str(), bp_interface()); }},
    {Protocol::bplus, false, LineState::untouched, [](Window, const std::string &) { return bplus_send(xfer_path.c_str(), bp_interface()); }},
};

const StartRow *row_for(Protocol protocol, bool receiving)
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
    const bool uploading = !xfer_receiving && xfer_protocol != Protocol::bplus;
    if (uploading && xfer_protocol != Protocol::xmodem) {
        if (xfer_spec_typed)
            xfer_list = name;
        if (xfer_protocol != Protocol::kermit && xfer_spec_typed && name.empty()) {
            message_box(dlg, "No Filespec Present!", xfer_protocol == Protocol::ymodem ? "Ymodem" : "Zmodem",
                        mb_ok | mb_icon_exclamation);
            return false;
        }
        return true;
    }
    if (uploading && name.empty()) {
        message_box(dlg, "No File Name Specified!", "Xmodem", mb_ok | mb_icon_exclamation);
        return false;
    }
    if (xfer_protocol == Protocol::kermit || xfer_protocol == Protocol::kermit_get)
        name = name.substr(0, 62);
    if (xfer_protocol == Protocol::xmodem && xfer_receiving && name.empty()) {
        name = "xmodem.tmp";
        set_dlg_item_text(dlg, id_file_name, name.c_str());
    }
    xfer_path = name;
    return true;
}

// From here on only Minimize and Abort are offered.
void show_running(Window dlg)
{
    for (int id : {id_option_a, id_option_b, id_option_check, id_disconnect, id_files})
        enable_dlg_item(dlg, id, false);
    set_default_button(dlg, 2, true);
    set_default_button(dlg, 1, false);
    set_dlg_item_text(dlg, 2, "Abort");
    set_focus(dlg_item(dlg, 2));
    if (checked(dlg, id_minimize)) {
        enable_dlg_item(dlg, id_minimize, false);
        enable_dlg_item(dlg, 1, false);
        show_window(dlg, Show::hide);
        show_window(get_owner(dlg), Show::minimize);
    } else {
        show_dlg_item(dlg, id_minimize, false);
        set_dlg_item_text(dlg, 1, "Minimize");
    }
}

}  // namespace

int start_transfer(Window dlg)
{
    const StartRow *row = row_for(xfer_protocol, xfer_receiving != 0);
    if (!row)
        return 1;
    if (xfer_protocol == Protocol::kermit_get && dlg_item_text(dlg, id_file_name).empty())
        return 0;                          // Kermit Get needs a remote name; the dialog stays
    std::string name;
    if (!take_name(dlg, name))
        return 1;
    // XMODEM and YMODEM uploads need the line in shape before anything is shown as started.
    const bool prepared_first = !xfer_receiving && (xfer_protocol == Protocol::xmodem || xfer_protocol == Protocol::ymodem);
    if (prepared_first && !xfer_line_prepare())
        return 1;
    show_running(dlg);

    const int16_t saved_flow = settings.flow;
    if (row->line == LineState::no_flow)
        settings.flow = flow_none;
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
    if (!xfer_receiving && !xfer_spec_typed && xfer_protocol != Protocol::bplus) {
        std::remove(xfer_list.c_str());
        xfer_list.clear();
    }
    if (result == 1 || result == 0)
        xfer_end(result, dlg, checked(dlg, id_disconnect));
    return 1;
}
