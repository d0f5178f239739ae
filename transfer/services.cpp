// Services of the protocol engines: pumping, abort on carrier loss, line state, progress display.
#include "transfer/services.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "transfer/dialog_ids.h"

Protocol xfer_protocol = Protocol::kermit;
int16_t xfer_receiving = 0;
int16_t xfer_aborted = 0;
bool xfer_watch_carrier = false;
Window modeless_dialog = no_window;

namespace {
int16_t saved_flow = 0;

bool is_xymodem() { return xfer_protocol == Protocol::xmodem || xfer_protocol == Protocol::ymodem; }


// Waits until the transmit queue is empty, within limits, then writes the state back.
bool apply_line_state()
{
    comm_drain(comm_id);
    if (set_comm_state(comm_id, port_dcb) < 0) {
        message_box(active_window(), "SetCommState Error", "ORX", mb_icon_exclamation);
        return false;
    }
    get_comm_error(comm_id, nullptr);
    escape_comm_function(comm_id, CommFunction::set_xon);
    return true;
}

bool read_line_state()
{
    if (get_comm_state(comm_id, port_dcb) < 0) {
        message_box(active_window(), "GetCommState Error", "ORX", mb_icon_exclamation);
        return false;
    }
    return true;
}
}  // namespace

namespace {
int dispatch_pending()
{
    int dispatched = 0;
    Message m;
    while (dispatched < 20 && peek_message(m)) {
        dispatch_message(m);
        ++dispatched;
    }
    if (xfer_watch_carrier && !carrier_detect())
        xfer_aborted = -1;
    return dispatched;
}
}  // namespace

void xfer_pump()
{
    // Nothing to do: sleep until the line or the window system has something, at most 10 ms.
    if (dispatch_pending() == 0 && open_port && comm_pending() == 0)
        wait_for_activity(10);
}

void xfer_pump_busy()
{
    dispatch_pending();
}

void xfer_flush()
{
    flush_comm(comm_id, CommQueue::receive);
    get_comm_error(comm_id, nullptr);
    escape_comm_function(comm_id, CommFunction::set_xon);
}

bool xfer_line_prepare()
{
    saved_flow = settings.flow;
    settings.flow = flow_none;
    if (!read_line_state())
        return false;
    port_dcb.f_out_x = false;
    port_dcb.f_in_x = false;
    port_dcb.f_null = false;
    if (is_xymodem()) {
        port_dcb.byte_size = 8;
        port_dcb.parity = parity_none;
        port_dcb.stop_bits = 0;
    }
    return apply_line_state();
}

void xfer_line_restore()
{
    settings.flow = saved_flow;
    if (!read_line_state())
        return;
    port_dcb.f_null = !port_nuls_kept();
    if (settings.flow == flow_xon_xoff)
        port_dcb.f_out_x = true;
    if (is_xymodem()) {
        port_dcb.byte_size = uint8_t(settings.bits);
        port_dcb.parity = uint8_t(settings.parity);
        port_dcb.stop_bits = uint8_t(settings.stop);
    }
    apply_line_state();
}

void xfer_show_name(Window dlg, const char *name)
{
    if (dlg && is_window_visible(dlg))
        set_dlg_item_text(dlg, id_file_name, name);
}

void xfer_show_count(Window dlg, long count)
{
    if (!dlg || !is_window_visible(dlg))
        return;
    char text[24];
    std::snprintf(text, sizeof text, "%ld", count);
    set_dlg_item_text(dlg, id_byte_count, text);
}

void xfer_progress_start(Window dlg)
{
    if (dlg && is_window_visible(dlg))
        fill_control(dlg, id_progress_bar, -1, false);
}

void xfer_progress(Window dlg, long bytes, long size)
{
    if (!dlg || !is_window_visible(dlg) || size <= 0)
        return;
    long percent = bytes * 100 / size;
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    int width = int(control_rect(dlg, id_progress_bar).width() * percent / 100);
    if (width > 0)
        fill_control(dlg, id_progress_bar, width, true);
}

void xfer_message(Window dlg, const char *text)
{
    if (dlg && is_window_visible(dlg))
        set_dlg_item_text(dlg, id_message, text);
}
