// CHGCOMM: clicks change the line settings at once; OK reopens the port with them, Cancel puts them back.
#include "serial/serial_dialog.h"

#include <array>

#include "serial/port.h"
#include "settings/settings.h"

namespace {

// One row of radio buttons and the setting it stands for; values in button order.
struct RadioRow {
    int first, last;
    int16_t Settings::*field;
    std::array<int16_t, 5> values;
};

constexpr int port_row = 0, bits_row = 1, stop_row = 2, parity_row = 3, flow_row = 4, baud_row = 5;
constexpr RadioRow rows[] = {
    {3202, 3203, &Settings::port, {1, 2}},
    {3205, 3206, &Settings::bits, {7, 8}},
    {3208, 3209, &Settings::stop, {0, 2}},
    {3211, 3214, &Settings::parity, {parity_odd, parity_even, parity_space, parity_none}},
    {3216, 3218, &Settings::flow, {flow_xon_xoff, flow_rts_cts, flow_none}},
    {3220, 3224, &Settings::baud, {300, 1200, 2400, 4800, 9600}},
};

// The six values as they were before this run of the dialog changed any.
struct SavedLine { int16_t port, baud, bits, parity, stop, flow; };
SavedLine saved;
bool saved_this_run = false;

void save_line()
{
    saved = {settings.port, settings.baud, settings.bits, settings.parity, settings.stop, settings.flow};
    saved_this_run = true;
}

void restore_line()
{
    settings.port = saved.port;
    settings.baud = saved.baud;
    settings.bits = saved.bits;
    settings.parity = saved.parity;
    settings.stop = saved.stop;
    settings.flow = saved.flow;
}

// Checks the button of `row` whose value is `value`, or `fallback` when none has it.
void check_value(Window dlg, const RadioRow &row, long value, int fallback = 0)
{
    int checked = fallback;
    for (int id = row.first; id <= row.last; ++id)
        if (row.values[size_t(id - row.first)] == value)
            checked = id;
    if (checked)
        check_radio_button(dlg, row.first, row.last, checked);
}

void init_dialog(Window dlg)
{
    if (open_port > 0) {
        if (get_comm_state(comm_id, port_dcb) != 0)
            message_box(dlg, "GetCommState Failed!", nullptr, mb_ok | mb_icon_stop);
        settings.port = open_port;
    } else {
        settings.port = 1;
        if (build_comm_dcb("COM1:2400,N,8,1", port_dcb) != 0)
            message_box(dlg, "BuildCommDCB Failed!", nullptr, mb_ok | mb_icon_stop);
    }
    // The line buttons show the driver's block, not the settings; only flow control is a setting.
    check_value(dlg, rows[port_row], settings.port);
    check_value(dlg, rows[bits_row], port_dcb.byte_size == 7 ? 7 : 8);
    check_value(dlg, rows[stop_row], port_dcb.stop_bits == 2 ? 2 : 0);
    check_value(dlg, rows[parity_row], port_dcb.parity, rows[parity_row].last);
    check_value(dlg, rows[baud_row], port_dcb.baud_rate, 3222);
    check_value(dlg, rows[flow_row], settings.flow);
}

void press_ok(Window dlg)
{
    set_focus(dlg_item(dlg, id_cancel));
    enable_dlg_item(dlg, id_ok, false);
    if (OpenPort(dlg))
        enable_port_items();
    else
        restore_line();
    saved_this_run = false;
    end_dialog(dlg, 1);
}

}  // namespace

int CHGCOMM(Window dlg, Msg m, uintptr_t wparam, intptr_t)
{
    if (m == Msg::init_dialog) {
        init_dialog(dlg);
        return 1;
    }
    if (m != Msg::command)
        return 0;
    int id = int(wparam & 0xFFFF);
    if (!saved_this_run)
        save_line();
    if (id == id_ok) {
        press_ok(dlg);
        return 1;
    }
    if (id == id_cancel) {
        restore_line();
        saved_this_run = false;
        end_dialog(dlg, 0);
        return 1;
    }
    for (const auto &row : rows)
        if (id >= row.first && id <= row.last) {
            check_radio_button(dlg, row.first, row.last, id);
            settings.*row.field = row.values[size_t(id - row.first)];
            return 1;
        }
    return 0;
}
