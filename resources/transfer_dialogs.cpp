// Dialog templates of the transfer subsystem: the transfer dialogs 210-250 and file selection 200.
#include <vector>

#include "resources/ids.h"
#include "resources/templates.h"

namespace {

// What sets one transfer dialog apart from the others; the rest of the layout is shared.
struct TransferLayout {
    int id;
    const char *caption;
    // Decides the whole options row: transfer_controls reads option_a and option_b only when this
    // is set, so both need a text then.
    const char *options_label;          // nullptr: no options row
    const char *option_a, *option_b;
    const char *check_2113;             // nullptr: none
    bool progress_bar;
    const char *files_button;           // nullptr: none
    // The default lets a layout end before this member; only B-Plus gives a text of its own.
    const char *start_text = "&Start";
};

constexpr TransferLayout layouts[] = {
    {dialog_kermit_send, "Kermit Upload", "Transfer Mode:", "&Text", "&Binary", "&Finish", true, "Files"},
    {dialog_kermit_receive, "Kermit Download", "Transfer Mode:", "&Text", "&Binary", nullptr, false, nullptr},
    {dialog_kermit_get, "Kermit Get", "Transfer Mode:", "&Text", "&Binary", "&Finish", false, nullptr},
    {dialog_xmodem_send, "Xmodem Upload", "Block Size:", "Sm&all", "&Large", nullptr, true, nullptr},
    {dialog_xmodem_receive, "Xmodem Download", "Error-checking:", "Chec&ksum", "&CRC", nullptr, false, nullptr},
    {dialog_ymodem_send, "Ymodem Upload", "Block Size:", "Sm&all", "&Large", nullptr, true, "File"},
    {dialog_ymodem_receive, "Ymodem Download", nullptr, nullptr, nullptr, "Ymodem-&G", true, nullptr},
    {dialog_zmodem_send, "Zmodem Upload", nullptr, nullptr, nullptr, nullptr, true, "File"},
    {dialog_zmodem_receive, "Zmodem Download", "Transfer Mode:", "&Text", "&Binary", nullptr, true, nullptr},
    {dialog_bplus, "B-Plus", nullptr, nullptr, nullptr, nullptr, true, nullptr, "Ok"},
};

// Starts from the eleven controls the dialogs share and appends those the layout asks for. Kermit
// Upload asks for all of them and gets 11 + 3 + 2 + 1 + 1 = 18; B-Plus gets 13. What is not asked
// for has no control at all, so code using 2105, 2106, 2109 to 2111, 2113 or 2116 cannot count on
// finding it.
std::vector<ControlTemplate> transfer_controls(const TransferLayout &l)
{
    std::vector<ControlTemplate> c = {
        {2101, Ctl::text_left, "File &Name:", 6, 8, 44, 10},
        {2102, Ctl::edit, "", 52, 6, 142, 12},
        {2103, Ctl::text_left, "Bytes:", 6, 40, 30, 10},
        {2104, Ctl::text_right, "", 38, 40, 50, 10},
        {2107, Ctl::text_left, "Message:", 6, 56, 36, 10},
        {2108, Ctl::text_left, "", 44, 56, 150, 10},
        {2115, Ctl::text_left, "", 6, 72, 50, 10},
        {2112, Ctl::check_box, "&Minimize", 6, 86, 56, 10},
        {2114, Ctl::check_box, "&Disconnect", 130, 86, 64, 10},
        {1, Ctl::default_button, l.start_text, 6, 100, 44, 14},
        {2, Ctl::button, "Cancel", 56, 100, 44, 14},
    };
    // The row fits the gap left at y = 24 between file name and byte count, so the shared controls
    // need not move.
    if (l.options_label) {
        c.push_back({2109, Ctl::text_left, l.options_label, 6, 24, 56, 10});
        c.push_back({2110, Ctl::radio_button, l.option_a, 64, 24, 56, 10, false, true});
        c.push_back({2111, Ctl::radio_button, l.option_b, 124, 24, 56, 10});
    }
    if (l.progress_bar) {
        c.push_back({2105, Ctl::text_left, "%", 96, 40, 10, 10});
        c.push_back({2106, Ctl::frame, "", 108, 40, 86, 10});
    }
    if (l.check_2113)
        c.push_back({2113, Ctl::check_box, l.check_2113, 66, 86, 60, 10});
    if (l.files_button)
        c.push_back({2116, Ctl::button, l.files_button, 150, 100, 44, 14});
    return c;
}

// The trailing true starts Add, View and Go disabled, which leaves Cancel as the only usable
// button at first.
constexpr ControlTemplate file_select_controls[] = {
    {2001, Ctl::text_left, "", 6, 6, 200, 10},
    {2002, Ctl::text_left, "Mask:", 6, 20, 24, 10},
    {2003, Ctl::edit, "*.*", 32, 18, 60, 12},
    {2004, Ctl::list_box, "", 6, 34, 96, 90},
    {2007, Ctl::list_box, "", 110, 34, 96, 90},
    {2005, Ctl::button, "&Add", 6, 128, 44, 14, true},
    {2006, Ctl::button, "&View", 56, 128, 44, 14, true},
    {1, Ctl::default_button, "&Go", 110, 128, 44, 14, true},
    {2, Ctl::button, "Cancel", 162, 128, 44, 14},
};

// Meant to run once, which the static local in transfer_dialogs ensures: a second call would
// append another set to the static control vectors.
std::vector<DialogTemplate> build_dialogs()
{
    // Static because a DialogTemplate holds only a span; the vectors must live as long as the
    // dialogs that point into them.
    static std::vector<std::vector<ControlTemplate>> controls;
    std::vector<DialogTemplate> dialogs;
    controls.reserve(std::size(layouts));
    for (const auto &l : layouts) {
        controls.push_back(transfer_controls(l));
        // The span points at the inner vector's own buffer, so that vector must not grow after
        // this.
        dialogs.push_back({l.id, l.caption, 200, 120, controls.back()});
    }
    // This control table is a constant array and needs no place in controls.
    dialogs.push_back({dialog_file_select, "Select Files", 212, 148, file_select_controls});
    return dialogs;
}

}  // namespace

std::span<const DialogTemplate> transfer_dialogs()
{
    // Built on the first call; later calls return the same rows.
    static const std::vector<DialogTemplate> dialogs = build_dialogs();
    return dialogs;
}
