// The dialler dialog: initialise the modem once, dial with retries, read the result code,
// follow the connection speed.
#include "dialer/dialer.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "dialer/line_wait.h"
#include "dialer/state.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "runtime/wait.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "transfer/services.h"

// Runs the number list and the dialler dialog. NUMSELECT flags one phone entry, and init_dialler
// puts the flagged entry into the number field. Dialling then runs inside AUTODIAL's own command
// handler: dial() loops over attempts and dispatches messages while it waits, so button presses
// re-enter AUTODIAL, which tells the two situations apart by dialler_started. An abort travels
// back through dial_aborted, and end_dialler resets the shared state for the next dialog.
bool modem_initialized = false;

namespace {

enum : int { id_number = 4103, id_timeout = 4104, id_status = 4105, id_minimize = 4106 };
// True while dial() is running; it changes what buttons 1 and 2 do.
bool dialler_started = false;

void status(Window dlg, const char *text) { set_dlg_item_text(dlg, id_status, text); }

bool begins_with_atd(const char *text)
{
    // Evaluation stops at the first mismatch, so a shorter text fails at its terminating zero and
    // is not read beyond it.
    return std::toupper(uint8_t(text[0])) == 'A' && std::toupper(uint8_t(text[1])) == 'T' &&
           std::toupper(uint8_t(text[2])) == 'D';
}

void initialise_modem(Window dlg)
{
    status(dlg, "Initializing...");
    // The user's own string comes first. The default turns echo off and asks for numeric result
    // codes, which read_result_code depends on; it is left out when a dial prefix that does not
    // begin with ATD is set.
    if (settings.init[0])
        send_paced(settings.init);
    else if (!settings.dialprefix[0] || begins_with_atd(settings.dialprefix))
        send_paced("ATE0V0^M");
    // The numeric "OK" is a "0" followed by a carriage return.
    uint8_t c, previous = 0;
    // Ends at "0" plus carriage return, or after 12 quiet steps of 250 ms, so a silent modem
    // delays the first dial by about 3 seconds but does not block it.
    while (wait_byte(c, 12)) {
        if (c == '\r' && previous == '0')
            break;
        previous = c;
    }
    pump_wait(4);
    discard_and_release();
    modem_initialized = true;
}

void send_dial_command(const std::string &number)
{
    // A configured prefix replaces the pulse or tone command, and a configured suffix replaces the
    // final carriage return, so that suffix has to end the command itself.
    if (settings.dialprefix[0])
        send_paced(settings.dialprefix);
    else
        send_paced(settings.dialmethod == 1 ? "ATDP" : "ATDT");
    for (char c : number) {
        put_port(uint8_t(c));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));   // the modem takes digits at a steady pace
    }
    if (settings.dialsuffix[0])
        send_paced(settings.dialsuffix);
    else
        put_port('\r');
}

enum class Wait { arrived, quiet, aborted };

// Waits up to t seconds for the modem's first answer byte, dispatching one message per pass.
Wait wait_for_answer(Window dlg, int t)
{
    uint32_t start = get_tick_count();
    int shown = t;
    for (;;) {
        Message m;
        // Dispatching here is what lets a press of Abort reach AUTODIAL and set dial_aborted,
        // which is tested right after.
        if (peek_message(m))
            dispatch_message(m);
        if (dial_aborted)
            return Wait::aborted;
        if (comm_pending() > 0) {
            // Gives the rest of the answer line half a second to come in before it is read.
            pump_wait(2);
            return Wait::arrived;
        }
        int elapsed = int((get_tick_count() - start) / 1000);
        if (elapsed >= t)
            return Wait::quiet;
        // The field is rewritten just when the remaining seconds drop: with t = 20 and 3 seconds
        // gone it changes to 17.
        if (t - elapsed < shown) {
            shown = t - elapsed;
            set_dlg_item_int(dlg, id_timeout, shown);
        }
        wait_for_activity(100);
    }
}

// The result code: the first two digits of the answer line; a line that never ends counts as busy.
int read_result_code(int t)
{
    uint32_t deadline = get_tick_count() + uint32_t(t) * 1000;
    int code = 0, digits = 0;
    for (;;) {
        uint8_t c;
        if (read_byte(c)) {
            if (c == '\r')
                return code;
            // "23" and a carriage return give 23, "6" gives 6; further digits are ignored and a
            // line without digits gives 0.
            if (c >= '0' && c <= '9' && digits < 2) {
                code = code * 10 + (c - '0');
                ++digits;
            }
        } else if (int32_t(deadline - get_tick_count()) <= 0) {
            return 7;
        } else {
            wait_for_activity(50);
        }
    }
}

// 10 seconds between attempts, dispatching messages; false when the user aborted.
bool wait_to_retry()
{
    uint32_t until = get_tick_count() + 10000;
    while (int32_t(until - get_tick_count()) > 0) {
        Message m;
        if (peek_message(m))
            dispatch_message(m);
        else
            wait_for_activity(int(until - get_tick_count()));
        if (dial_aborted)
            return false;
    }
    return true;
}

void follow_connection_speed(int speed)
{
    if (speed == settings.baud)
        return;
    // The setting changes even if the port state cannot be read; the port itself is changed by
    // reading its state first, so that its other parameters are kept.
    settings.baud = int16_t(speed);
    if (get_comm_state(comm_id, port_dcb) == 0) {
        port_dcb.baud_rate = speed;
        set_comm_state(comm_id, port_dcb);
    }
}

int connected(Window dlg, int code)
{
    // Must come before follow_connection_speed, because some codes report the current speed. With
    // 1200 set, code 10 gives 2400 and moves the port there, while code 21 stays at 1200.
    ResultCode r = connect_result(code, settings.baud);
    bool visible = is_window_visible(dlg);
    if (visible) {
        char text[48];
        std::snprintf(text, sizeof text, r.reliable ? "Connected at %d Baud (Reliable)" : "Connected at %d Baud",
                      r.speed);
        status(dlg, text);
    }
    follow_connection_speed(r.speed);
    modem_connected = true;
    resume_output();
    // A hidden dialog cannot show its status line, so the message box takes its place.
    if (visible)
        pump_wait(6);
    else
        message_box(active_window(), "Modem Connection Established", "ORX", mb_icon_information);
    return 1;
}

// Returns 1 for a connection and 0 for an abort, a failure or missing input; AUTODIAL passes the
// result to end_dialler.
int dial(Window dlg)
{
    if (!open_port) {
        message_box(dlg, "No Comm Port!", "ORX", mb_icon_exclamation);
        return 0;
    }
    std::string entry = dlg_item_text(dlg, id_number, 29);
    if (entry.empty()) {
        message_box(dlg, "No Phone Number!", "ORX", mb_icon_exclamation);
        return 0;
    }
    // An empty or non-numeric field converts to 0 and falls back to 20 seconds.
    int t = std::atoi(dlg_item_text(dlg, id_timeout).c_str());
    if (t <= 0) {
        t = 20;
        set_dlg_item_int(dlg, id_timeout, t);
    }
    set_default_button(dlg, 2, true);
    set_default_button(dlg, 1, false);
    set_dlg_item_text(dlg, 2, "Abort");
    set_focus(dlg_item(dlg, 2));
    // A dialog minimised from the start needs no Minimize button; otherwise button 1, which
    // started the dialling, takes over that job.
    if (is_dlg_button_checked(dlg, id_minimize)) {
        enable_dlg_item(dlg, id_minimize, false);
        enable_dlg_item(dlg, 1, false);
        show_window(dlg, Show::hide);
        show_window(get_owner(dlg), Show::minimize);
    } else {
        show_dlg_item(dlg, id_minimize, false);
        set_dlg_item_text(dlg, 1, "Minimize");
    }
    // Drops a call that may still be up, so that the modem takes commands again.
    hangup_dtr();
    if (!modem_initialized)
        initialise_modem(dlg);
    // "555-1234:Office" becomes "5551234": the dash is skipped and the colon ends the number.
    std::string number = dialable_number(entry);
    for (int attempts = 0;;) {
        discard_and_release();
        set_dlg_item_int(dlg, id_timeout, t);
        status(dlg, "Dialing...");
        send_dial_command(number);
        pump_wait(2);
        // Clears echoed characters, so that the first byte wait_for_answer sees belongs to the
        // modem's answer.
        discard_and_release();
        ++attempts;
        modem_connected = false;
        Wait w = wait_for_answer(dlg, t);
        if (w == Wait::aborted)
            return 0;
        if (w == Wait::quiet) {
            port_str("\r\r\r\r\r");
            pump_wait(2);
        }
        // A quiet line has no answer to read and is handled as busy, code 7.
        int code = w == Wait::arrived ? read_result_code(t) : 7;
        if (code == 3 || code == 4 || code == 7) {
            pump_wait(1);
            discard_and_release();
            // The attempt is already counted, so dialmax = 3 means three calls with two pauses
            // between them, and 0 still dials once.
            if (attempts >= settings.dialmax) {
                message_box(dlg, "Dialing Abandoned!", "ORX", mb_icon_exclamation);
                return 0;
            }
            set_dlg_item_text(dlg, id_timeout, "");
            status(dlg, "Waiting to Retry...");
            if (!wait_to_retry())
                return 0;
            continue;
        }
        if (code == 6) {
            message_box(dlg, "No Dial Tone!", "ORX", mb_icon_exclamation);
            return 0;
        }
        return connected(dlg, code);
    }
}

void end_dialler(Window dlg, int result, bool cancelled)
{
    // With a carrier present the carriage returns would go to the remote side, so they are held
    // back.
    if ((cancelled || result == 0) && open_port && !carrier_detect())
        port_str("\r\r\r\r\r");      // stops a modem that is still dialling
    end_dialog(dlg, result);
    // A flag left set would abort the next dialling at its first wait.
    dial_aborted = false;
    dialler_started = false;
    modeless_dialog = no_window;
}

void init_dialler(Window dlg)
{
    status(dlg, "");
    int chosen = 0;
    for (int i = 0; i < phone_count; ++i)
        if (settings.phone_selected[i]) {
            chosen = i;
            break;
        }
    // The list is filled from the front, so an empty first entry means there is no number to
    // offer.
    if (settings.phone[0][0])
        set_dlg_item_text(dlg, id_number, settings.phone[chosen]);
    set_dlg_item_int(dlg, id_timeout, settings.dialwait);
    check_dlg_button(dlg, id_minimize, false);
    modeless_dialog = dlg;
}

}  // namespace

int AUTODIAL(Window dlg, Msg m, uintptr_t wparam, intptr_t)
{
    if (m == Msg::init_dialog) {
        init_dialler(dlg);
        return 1;
    }
    if (m != Msg::command)
        return 0;
    int id = int(wparam);
    if (id == id_minimize) {
        check_dlg_button(dlg, id_minimize, !is_dlg_button_checked(dlg, id_minimize));
    } else if (id == 1 && dialler_started) {
        enable_dlg_item(dlg, 1, false);
        show_window(dlg, Show::hide);
        show_window(get_owner(dlg), Show::minimize);
    } else if (id == 2 && dialler_started) {
        // Sets the flag and leaves the dialog open, because dial() is still using it further up
        // the call stack; its wait loops see the flag and return to end_dialler.
        dial_aborted = true;
    } else if (id == 1) {
        // Must be set before dial(), whose message dispatching can call this procedure again.
        dialler_started = true;
        end_dialler(dlg, dial(dlg), false);
    } else if (id == 2) {
        end_dialler(dlg, 0, true);
    }
    return 1;
}

int NUMSELECT(Window dlg, Msg m, uintptr_t wparam, intptr_t lparam)
{
    constexpr int id_list = 4202;
    if (m == Msg::init_dialog) {
        // Rows are added without gaps from entry 0, since the row number is later used as the
        // index into phone_selected.
        for (int i = 0; i < phone_count && settings.phone[i][0]; ++i) {
            lb_add(dlg, id_list, settings.phone[i]);
            if (settings.phone_selected[i])
                lb_select(dlg, id_list, i);
        }
        return 1;
    }
    if (m != Msg::command)
        return 0;
    int id = int(wparam);
    bool double_click = id == id_list && command_notify(lparam) == lbn_dbl_click;
    if (id == 1 || double_click) {
        // Clearing all flags first leaves at most one entry selected; without a selection none
        // stays flagged and the dialog returns 0.
        for (auto &flag : settings.phone_selected)
            flag = false;
        int chosen = lb_selection(dlg, id_list);
        if (chosen >= 0)
            settings.phone_selected[chosen] = true;
        end_dialog(dlg, chosen >= 0 ? 1 : 0);
    } else if (id == 2) {
        end_dialog(dlg, 0);
    }
    return 1;
}
