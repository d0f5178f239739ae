// orx-transfer bplus: waits for a B-Plus host, answers its ESC I and ENQ and serves its one transfer
// request (download into DIR, or upload from DIR), as the terminal does with B-Plus switched on.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "resources/templates.h"
#include "serial/comm_driver.h"
#include "serial/port.h"
#include "tools/orx-transfer/protocols.h"
#include "transfer/bplus/bplus.h"
#include "transfer/bplus/interface.h"
#include "transfer/dialog_ids.h"
#include "transfer/services.h"

namespace {

std::string directory;
int transfer_result = -2;            // -2: no transfer request was served
bool overwrite_allowed = false;      // --overwrite
int (*engine_create)(char *, int, int, int *);

// The questions about an existing file, answered as the command line says: --yes resumes or
// overwrites, --overwrite overwrites, and without either the file stays as it is and the download
// goes to the renamed file. A resume is offered only with --yes, since declining one empties the
// file.
int create_as_told(char *path, int attribute, int kind, int *outcome)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return engine_create(path, attribute, kind, outcome);
    const bool yes = headless::box_answer() == id_yes;
    if (kind == bp_ask_resume && !yes)
        kind = bp_ask_overwrite;
    headless::queue_box_answer(yes || overwrite_allowed ? id_yes : id_no);
    return engine_create(path, attribute, kind, outcome);
}

// Stands in for dialog 250 when the program's own template is not linked in.
constexpr ControlTemplate b_plus_controls[] = {
    {id_file_name, Ctl::edit, "", 40, 5, 120, 12},  {id_byte_count, Ctl::text_right, "", 40, 20, 50, 8},
    {id_progress_bar, Ctl::frame, "", 40, 30, 100, 8}, {id_message, Ctl::text_left, "", 40, 40, 160, 8},
    {1, Ctl::default_button, "Ok", 20, 55, 40, 14},    {2, Ctl::button, "Cancel", 80, 55, 40, 14},
};
constexpr DialogTemplate b_plus_dialog[] = {{250, "B-Plus", 210, 75, b_plus_controls}};

// What dialog 250 does for a B-Plus transfer, with the user pressing Ok at once.
int b_plus_dialog_proc(Window dlg, Msg m, uintptr_t wparam, intptr_t)
{
    if (m == Msg::init_dialog) {
        bp_set_transfer_dialog(dlg);
        set_dlg_item_text(dlg, id_file_name, (directory + "/" + bp_announced_name()).c_str());
        show_window(dlg, Show::normal);
        return 1;
    }
    if (m == Msg::command && (wparam & 0xFFFF) == 1) {
        std::string path = dlg_item_text(dlg, id_file_name, bp_path_size);
        xfer_watch_carrier = carrier_detect();
        transfer_result = xfer_receiving ? bplus_recv(path.c_str(), bp_interface())
                                         : bplus_send(path.c_str(), bp_interface());
        end_dialog(dlg, 1);
        return 1;
    }
    if (m == Msg::command) {
        end_dialog(dlg, 2);
        return 1;
    }
    return 0;
}

// Reception with B-Plus on, until the host's transfer is over, the wait ends or the line drops.
int16_t serve_host(Window dlg, int wait_seconds)
{
    if (!bp_activate(dlg))
        return 0;
    engine_create = bp_interface()->create;
    bp_interface()->create = create_as_told;
    bp_dialog_proc = b_plus_dialog_proc;
    bool dle_seen = false, escape_seen = false;
    uint32_t start = get_tick_count();
    while (transfer_result == -2 && !xfer_aborted && get_tick_count() - start < uint32_t(wait_seconds) * 1000u) {
        uint8_t c;
        if (comm_read(&c, 1) != 1) {
            xfer_pump();
            continue;
        }
        // The host's identification request, ESC I, is the terminal emulator's to answer in the
        // window; here nothing else of the emulator is needed.
        bool identification = escape_seen && c == 'I';
        escape_seen = c == 0x1B;
        if (identification) {
            bp_ident_reply();
            dle_seen = false;
        } else if (c == 0x05) {
            bp_enq_reply();
            dle_seen = false;
        } else if (c == 0x10) {
            dle_seen = !dle_seen;
        } else if (c == 'B' && dle_seen) {
            dle_seen = false;
            headless::on_dialog(250, [](Window d) { headless::press(d, 1); });
            if (!bp_host_command(dlg, bp_interface()) && transfer_result == -2)
                transfer_result = 0;
        } else {
            dle_seen = false;
        }
    }
    bp_deactivate();
    // The host takes the last acknowledgement and hangs up; closing first could cut it off.
    uint32_t end = get_tick_count();
    while ((comm_output_waiting() || carrier_detect()) && get_tick_count() - end < 2000)
        wait_for_activity(10);
    return int16_t(transfer_result == 1 ? 1 : 0);
}

}  // namespace

int bplus_main(Transfer &t)
{
    int wait_seconds = 60;
    for (auto it = t.options.begin(); it != t.options.end(); ++it)
        if (it->rfind("--wait=", 0) == 0) {
            wait_seconds = std::atoi(it->c_str() + 7);
            t.options.erase(it);
            break;
        }
    if (t.operands.size() > 1)
        return usage_error(t, "at most one DIR");
    const char *download_dir = std::getenv("DOWNLOAD_DIR");
    if (!find_dialog_template(250))
        add_dialog_templates(b_plus_dialog);
    overwrite_allowed = t.overwrite;
    directory = !t.operands.empty() ? t.operands[0] : download_dir && *download_dir ? download_dir : ".";
    return run_engine(t, 250, Protocol::bplus, "", [&](Window dlg) { return serve_host(dlg, wait_seconds); });
}
