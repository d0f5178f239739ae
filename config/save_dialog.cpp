// MAKECFG, the "Save as..." dialog: name, answerback, login and protocol, then the file is written.
#include <cctype>
#include <cstdio>
#include <string>

#include "config/dialogs.h"
#include "config/load.h"
#include "config/text_values.h"
#include "config/writer.h"
#include "serial/port.h"
#include "settings/settings.h"

namespace {

// Edits the name, answerback, login and protocol and writes the settings with the state of the
// open port to a file. MAKECFG fills the controls and tracks the protocol button; save() checks
// the file name and the port before it copies the fields into settings, builds the final file name
// and writes. Cancel leaves the settings as they were.
constexpr int id_file = 3308, id_name = 3309, id_answerback = 3310, id_login = 3311;
constexpr int id_kermit = 3312, id_none = 3316;     // radio buttons Kermit, Xmodem, Ymodem, Zmodem, None
constexpr int field_chars = 31;

int16_t pending_protocol = -1;

// Maps 0 to 3 onto buttons 3312 to 3315; any other value shows None.
int radio_of(int16_t protocol) { return protocol >= 0 && protocol <= 3 ? id_kermit + protocol : id_none; }

void warn(Window dlg, const char *text, const char *title)
{
    message_box(dlg, text, title, mb_icon_exclamation);
}

void save(Window dlg)
{
    const std::string typed = dlg_item_text(dlg, id_file, field_chars);
    // A name that starts with a blank or a control character counts as none; the dialog stays open
    // for another try.
    if (typed.empty() || (unsigned char)typed[0] <= ' ' || typed[0] == 127) {
        warn(dlg, "No Filename Specified", "ORX - Save Config");
        return;
    }
    copy_text(settings.config_file, typed);
    Dcb line;
    // A file can only be saved with a port open, because write_settings takes the line parameters
    // from it.
    if (open_port == 0 || get_comm_state(comm_id, line) != 0) {
        warn(dlg, "GetCommState Error!", "ORX");
        end_dialog(dlg, 0);
        return;
    }
    enable_dlg_item(dlg, id_ok, false);
    set_focus(dlg_item(dlg, id_cancel));
    copy_text(settings.name, dlg_item_text(dlg, id_name, field_chars));
    copy_text(settings.answerback, dlg_item_text(dlg, id_answerback, field_chars));
    copy_text(settings.login, dlg_item_text(dlg, id_login, field_chars));
    settings.protocol = pending_protocol;
    copy_text(settings.config_file, config_file_name_for_saving(typed));

    std::FILE *file = std::fopen(settings.config_file, "wb");
    if (!file) {
        warn(dlg, "File Not Opened!", "ORX");
        end_dialog(dlg, 0);
        return;
    }
    const bool written = write_settings(file, open_port, line);
    // fclose stands first so that it runs even after a failed write; it can itself fail when
    // buffered data does not reach the disk.
    if (std::fclose(file) != 0 || !written)
        warn(dlg, "File Not Written!", "ORX");     // a full disk must not pass for a saved file
    set_window_title(get_owner(dlg));
    end_dialog(dlg, 1);
}

}  // namespace

// "/home/me/work.cfg" becomes "/home/me/WORK.VT". The search for the dot starts behind the last
// slash, so a dot in a directory name does not cut the path.
std::string config_file_name_for_saving(const std::string &typed)
{
    const size_t name_start = typed.rfind('/') + 1;   // npos + 1 == 0
    const size_t dot = typed.find('.', name_start);
    std::string base = typed.substr(0, dot);
    const size_t room = size_t(config_file_len) - 3;
    if (base.size() > room)
        base.resize(room);
    std::string result = base + ".VT";
    for (size_t i = std::min(name_start, base.size()); i < result.size(); ++i)
        result[i] = char(std::toupper((unsigned char)result[i]));
    return result;
}

int MAKECFG(Window dlg, Msg m, uintptr_t wparam, intptr_t)
{
    if (m == Msg::init_dialog) {
        set_dlg_item_text(dlg, id_file, settings.config_file);
        set_dlg_item_text(dlg, id_name, settings.name);
        set_dlg_item_text(dlg, id_answerback, settings.answerback);
        set_dlg_item_text(dlg, id_login, settings.login);
        const int radio = radio_of(settings.protocol);
        check_radio_button(dlg, id_kermit, id_none, radio);
        // Taken from the button, not from the setting, so an out-of-range protocol becomes -1
        // here.
        pending_protocol = radio == id_none ? -1 : int16_t(radio - id_kermit);
        return 1;
    }
    if (m != Msg::command)
        return 0;
    const int id = int(wparam);
    if (id >= id_kermit && id <= id_none) {
        check_radio_button(dlg, id_kermit, id_none, id);
        pending_protocol = id == id_none ? -1 : int16_t(id - id_kermit);
    } else if (id == id_ok) {
        save(dlg);
    } else if (id == id_cancel) {
        end_dialog(dlg, 0);
    }
    return 1;
}
