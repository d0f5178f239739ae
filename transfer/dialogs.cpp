// XMITFIL and RECVFIL: the transfer dialogs' controls, their option commands, Minimize and Abort.
#include "transfer/dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/dialog.h"
#include "runtime/wait.h"
#include "settings/settings.h"
#include "transfer/bplus/bplus.h"
#include "transfer/dialog_ids.h"
#include "transfer/services.h"

std::string xfer_list;
bool xfer_spec_typed = true;
std::string xfer_path;
std::string download_dir;
int16_t xfer_block_size = 128;
bool kermit_binary = false;
bool xmodem_crc = false;
bool zmodem_text = false;

namespace {

bool is_kermit() { return xfer_protocol == Protocol::kermit || xfer_protocol == Protocol::kermit_get; }
bool is_upload() { return !xfer_receiving && xfer_protocol != Protocol::bplus; }
bool has_files_button()
{
    return is_upload() && (xfer_protocol == Protocol::kermit || xfer_protocol == Protocol::ymodem ||
                           xfer_protocol == Protocol::zmodem);
}

std::string current_directory()
{
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
}

// DOWNLOAD_DIR when set and not empty.
std::string download_directory()
{
    const char *value = std::getenv("DOWNLOAD_DIR");
    return value ? value : "";
}

// The host's file name for dialog 250, with the directory it goes to or comes from.
std::string bplus_name()
{
    std::string name = bp_announced_name() ? bp_announced_name() : "";
    std::string dir = current_directory();
    if (xfer_receiving) {
        download_dir = download_directory();
        if (!download_dir.empty())
            dir = download_dir;
    }
    return dir.ends_with('/') ? dir + name : dir + "/" + name;
}

void init_controls(Window dlg)
{
    if (xfer_protocol == Protocol::xmodem || xfer_protocol == Protocol::ymodem) {
        if (!xfer_receiving) {
            xfer_block_size = settings.blocksize == 1024 ? 1024 : 128;
            check_radio_button(dlg, id_option_a, id_option_b, xfer_block_size == 1024 ? id_option_b : id_option_a);
        } else if (xfer_protocol == Protocol::xmodem) {
            check_radio_button(dlg, id_option_a, id_option_b, id_option_a);
        }
        xmodem_crc = false;
    } else if (xfer_protocol == Protocol::zmodem && xfer_receiving) {
        check_radio_button(dlg, id_option_a, id_option_b, id_option_b);
        zmodem_text = false;
    } else if (is_kermit()) {
        check_radio_button(dlg, id_option_a, id_option_b, id_option_a);
        kermit_binary = false;
    }
    if (xfer_receiving && xfer_protocol != Protocol::bplus) {
        download_dir = download_directory();
        if (xfer_protocol != Protocol::kermit_get)
            set_dlg_item_text(dlg, id_file_name, (download_dir.empty() ? current_directory() : download_dir).c_str());
    }
    if (xfer_protocol == Protocol::bplus) {
        bp_set_transfer_dialog(dlg);
        set_dlg_item_text(dlg, id_file_name, bplus_name().c_str());
        set_window_text(dlg, xfer_receiving ? "B-Plus Download" : "B-Plus Upload");
    }
    if ((xfer_protocol == Protocol::kermit && !xfer_receiving) || xfer_protocol == Protocol::kermit_get)
        check_dlg_button(dlg, id_option_check, false);
    if (has_files_button()) {
        xfer_spec_typed = true;
        xfer_list.clear();
    }
    set_dlg_item_text(dlg, id_message, "");
    set_dlg_item_text(dlg, id_elapsed, "");
    check_dlg_button(dlg, id_minimize, false);
    check_dlg_button(dlg, id_disconnect, false);
}

void drop_list_file()
{
    if (!xfer_spec_typed && !xfer_list.empty())
        std::remove(xfer_list.c_str());
    xfer_list.clear();
    xfer_spec_typed = true;
}

// The options row: which setting the radio pair stands for in this dialog.
void choose_option(Window dlg, int id)
{
    check_radio_button(dlg, id_option_a, id_option_b, id);
    const bool second = id == id_option_b;
    if (is_kermit())
        kermit_binary = second;
    else if (is_upload() && (xfer_protocol == Protocol::xmodem || xfer_protocol == Protocol::ymodem))
        xfer_block_size = second ? 1024 : 128;
    else if (xfer_protocol == Protocol::xmodem)
        xmodem_crc = second;
    else if (xfer_protocol == Protocol::zmodem)
        zmodem_text = !second;
}

// Commands before the start: 1 the dialog ends (started or done), 2 cancelled, 0 stays open.
int before_start(Window dlg, int id, unsigned notify)
{
    switch (id) {
    case id_start:
        return start_transfer(dlg);
    case id_cancel_abort:
        if (has_files_button())
            drop_list_file();
        return 2;
    case id_option_a:
    case id_option_b:
        choose_option(dlg, id);
        return 0;
    case id_minimize:
    case id_option_check:
    case id_disconnect: {
        const bool on = !is_dlg_button_checked(dlg, id);
        check_dlg_button(dlg, id, on);
        // Finishing the server and hanging up exclude each other in Kermit Get.
        if (on && xfer_protocol == Protocol::kermit_get && id != id_minimize)
            check_dlg_button(dlg, id == id_option_check ? id_disconnect : id_option_check, false);
        return 0;
    }
    case id_file_name:
        if (notify == en_change && has_files_button())
            enable_dlg_item(dlg, id_files, dlg_item_text(dlg, id_file_name).empty());
        return 0;
    case id_files:
        if (has_files_button() && run_file_selection(dlg) == 1) {
            set_dlg_item_text(dlg, id_file_name, "");
            enable_dlg_item(dlg, id_file_name, false);
            enable_dlg_item(dlg, id_files, false);
            set_focus(dlg_item(dlg, id_start));
            xfer_spec_typed = false;
        }
        return 0;
    default:
        return 0;
    }
}

int transfer_proc(bool &started, Window dlg, Msg m, uintptr_t wparam, intptr_t lparam)
{
    switch (m) {
    case Msg::init_dialog:
        init_controls(dlg);
        modeless_dialog = dlg;
        xfer_aborted = 0;
        started = false;
        return 1;
    case Msg::timer:
        if (wparam == 2 && clock_tick())
            show_elapsed(dlg, id_elapsed);
        return 1;
    case Msg::command: {
        const int id = int(wparam & 0xFFFF);
        if (started && id == id_start) {           // "Minimize"
            enable_dlg_item(dlg, id_start, false);
            show_window(dlg, Show::hide);
            show_window(get_owner(dlg), Show::minimize);
            return 1;
        }
        if (started && id == id_cancel_abort) {    // "Abort", "Ok!" or "Error!"
            xfer_aborted = 1;
            return 1;
        }
        if (started)
            return 1;                               // a running transfer only takes those two
        if (id == id_start)
            started = true;
        const int answer = before_start(dlg, id, command_notify(lparam));
        if (answer == 1 || answer == 2) {
            end_dialog(dlg, answer);
            xfer_aborted = 0;
            started = false;
            modeless_dialog = no_window;
        } else if (id == id_start) {
            started = false;
        }
        return 1;
    }
    default:
        return 0;
    }
}

bool xmit_started = false;
bool recv_started = false;

// B-Plus runs dialog 250 with XMITFIL.
const bool bplus_uses_xmitfil = (bp_dialog_proc = XMITFIL, true);

}  // namespace

int XMITFIL(Window dlg, Msg m, uintptr_t wparam, intptr_t lparam)
{
    return transfer_proc(xmit_started, dlg, m, wparam, lparam);
}

int RECVFIL(Window dlg, Msg m, uintptr_t wparam, intptr_t lparam)
{
    return transfer_proc(recv_started, dlg, m, wparam, lparam);
}
