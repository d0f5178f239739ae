// run_engine: an engine not yet on the transfer line and report runs in its dialog of the
// headless backend, whose fields are read back as the console progress.
#include <filesystem>

#include "platform/dialog.h"
#include "platform/headless/headless.h"
#include "tools/orx-transfer/session.h"
#include "transfer/dialog_ids.h"

namespace {

int idle_proc(Window, Msg, uintptr_t, intptr_t) { return 0; }

// The dialog's name, byte count and message fields as the progress line shows them.
void show_field(int id, const std::string &value)
{
    ConsoleProgress &progress = console_progress();
    if (id == id_file_name) {
        std::error_code ec;
        auto size = std::filesystem::file_size(value, ec);
        progress.start(value, ec ? 0 : long(size));
    } else if (id == id_byte_count) {
        progress.bytes(std::atol(value.c_str()));
    } else if (id == id_message && !value.empty()) {
        progress.line(value);
    }
}

}  // namespace

int run_engine(const Transfer &t, int template_id, Protocol protocol, const std::string &name_field,
               const std::function<int16_t(Window dlg)> &engine)
{
    if (!t.options.empty())
        return usage_error(t, ("unknown option " + t.options.front()).c_str());
    ConsoleReport report(console_progress(), console_answers(t));
    take_message_boxes(report);
    headless::on_control_text([](Window, int id, const std::string &text) { show_field(id, text); });
    if (!open_session_line()) {
        release_message_boxes();
        return exit_failed;
    }
    const int16_t result = in_transfer_state(t, protocol, [&] {
        Window dlg = create_dialog(template_id, no_window, idle_proc);
        show_window(dlg, Show::normal);
        set_dlg_item_text(dlg, id_file_name, name_field.c_str());
        return engine(dlg);
    });
    return close_session(result);
}
