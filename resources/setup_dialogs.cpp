// Dialog templates of the Setup menu: Terminal (310), Dialer (350), Numbers (380), Colors (360)
// and Function Keys (370).
#include "resources/ids.h"
#include "resources/templates.h"

#include <array>
#include <tuple>

namespace {

// Radio rows: a label in the first column, up to three buttons in the columns after it.
constexpr int label_x = 8, col1 = 70, col2 = 128, col3 = 186;
// Gives the tops of the terminal dialog's radio rows, 13 units apart: row_y(0) is 22 and row_y(7)
// is 113. A ninth row at 126 would run into the check boxes at 130, since a row is 10 high.
constexpr int row_y(int n) { return 22 + 13 * n; }

// The eight radio rows take their positions from row_y and the column constants, while the check
// boxes and buttons below have fixed positions and must be moved by hand if a row is added. The
// true at the end of a row's first button marks the group; the false before it is the disabled
// flag.
constexpr ControlTemplate terminal_controls[] = {
    {3199, Ctl::text_centre, "--- WinORX Terminal Configuration ---", 0, 6, 236, 10},
    {3101, Ctl::text_left, "Compatibility:", label_x, row_y(0), 60, 10},
    {3102, Ctl::radio_button, "VT200", col1, row_y(0), 56, 10, false, true},
    {3103, Ctl::radio_button, "VT100", col2, row_y(0), 56, 10},
    {3104, Ctl::radio_button, "VT52", col3, row_y(0), 44, 10},
    {3105, Ctl::text_left, "Keypad:", label_x, row_y(1), 60, 10},
    {3106, Ctl::radio_button, "Application", col1, row_y(1), 56, 10, false, true},
    {3107, Ctl::radio_button, "Numeric", col2, row_y(1), 56, 10},
    {3108, Ctl::text_left, "Cursor Keys:", label_x, row_y(2), 60, 10},
    {3109, Ctl::radio_button, "Application", col1, row_y(2), 56, 10, false, true},
    {3110, Ctl::radio_button, "Normal", col2, row_y(2), 56, 10},
    {3111, Ctl::text_left, "Backspace Key:", label_x, row_y(3), 60, 10},
    {3112, Ctl::radio_button, "DEL", col1, row_y(3), 56, 10, false, true},
    {3113, Ctl::radio_button, "BS", col2, row_y(3), 56, 10},
    {3114, Ctl::text_left, "Screen:", label_x, row_y(4), 60, 10},
    {3115, Ctl::radio_button, "Normal", col1, row_y(4), 56, 10, false, true},
    {3116, Ctl::radio_button, "Inverse", col2, row_y(4), 56, 10},
    {3117, Ctl::text_left, "Character Set:", label_x, row_y(5), 60, 10},
    {3118, Ctl::radio_button, "DEC", col1, row_y(5), 56, 10, false, true},
    {3119, Ctl::radio_button, "IBM", col2, row_y(5), 56, 10},
    {3120, Ctl::radio_button, "ANSI", col3, row_y(5), 44, 10},
    {3121, Ctl::text_left, "Edit Keys:", label_x, row_y(6), 60, 10},
    {3122, Ctl::radio_button, "DEC", col1, row_y(6), 56, 10, false, true},
    {3123, Ctl::radio_button, "IBM", col2, row_y(6), 56, 10},
    {3124, Ctl::text_left, "Controls:", label_x, row_y(7), 60, 10},
    {3125, Ctl::radio_button, "Interpret", col1, row_y(7), 56, 10, false, true},
    {3126, Ctl::radio_button, "Display", col2, row_y(7), 56, 10},
    {3127, Ctl::check_box, "Auto Wrap", 8, 130, 70, 10},
    {3128, Ctl::check_box, "Auto Print", 82, 130, 70, 10},
    {3129, Ctl::check_box, "Print Ctrl", 156, 130, 70, 10},
    {3130, Ctl::check_box, "Bell", 8, 144, 70, 10},
    {3131, Ctl::check_box, "Local Echo", 82, 144, 70, 10},
    {3132, Ctl::check_box, "Smooth Scroll", 156, 144, 70, 10},
    {3133, Ctl::check_box, "UTF-8", 8, 158, 70, 10},
    {1, Ctl::default_button, "Ok", 28, 176, 44, 14},
    {8, Ctl::button, "Reset", 96, 176, 44, 14},
    {2, Ctl::button, "Cancel", 164, 176, 44, 14},
};

// Each edit box starts 2 units above its label and is 2 units taller, so both end at the same
// height: the Modem Init label spans 24 to 34, its box 22 to 34.
constexpr ControlTemplate dialer_controls[] = {
    {3501, Ctl::text_centre, "-- WinORX Dialer Setup --", 0, 6, 234, 10},
    {3502, Ctl::text_left, "Modem &Init:", 8, 24, 52, 10},
    {3503, Ctl::edit, "", 62, 22, 164, 12},
    {3504, Ctl::text_left, "Dial Method:", 8, 40, 52, 10},
    {3505, Ctl::radio_button, "&Tone", 62, 40, 48, 10, false, true},
    {3506, Ctl::radio_button, "&Pulse", 114, 40, 48, 10},
    {3507, Ctl::text_left, "Dial &Max:", 8, 56, 52, 10},
    {3508, Ctl::edit, "", 62, 54, 32, 12},
    {3509, Ctl::text_left, "Dial &Wait:", 8, 72, 52, 10},
    {3510, Ctl::edit, "", 62, 70, 32, 12},
    {3511, Ctl::text_left, "Dial Pr&efix:", 8, 88, 52, 10},
    {3512, Ctl::edit, "", 62, 86, 136, 12},
    {3513, Ctl::text_left, "Dial S&uffix:", 8, 104, 52, 10},
    {3514, Ctl::edit, "", 62, 102, 40, 12},
    {3515, Ctl::text_left, "Hangup:", 8, 120, 52, 10},
    {3516, Ctl::radio_button, "&Software", 62, 120, 48, 10, false, true},
    {3517, Ctl::radio_button, "&Hardware", 114, 120, 52, 10},
    {1, Ctl::default_button, "Ok", 56, 138, 44, 14},
    {2, Ctl::button, "Cancel", 134, 138, 44, 14},
};

// Numbers 1-5 on the left, 6-10 on the right.
constexpr auto number_controls = [] {
    // Only the pointers are copied into the table. The literals they point to live for the whole
    // program, so this local array may go.
    constexpr const char *labels[] = {"1:", "2:", "3:", "4:", "5:", "6:", "7:", "8:", "9:", "10:"};
    // One title, ten pairs of label and edit box, and two buttons make 23. The table is built at
    // compile time, where an index past its end is an error.
    std::array<ControlTemplate, 23> c{};
    c[0] = {3800, Ctl::text_centre, "-- P h o n e   N u m b e r s --", 0, 6, 236, 10};
    for (int n = 0; n < 10; ++n) {
        // n counts from 0 and moves to the right column after five entries: n = 7, labelled 8:,
        // gets x = 122 and y = 22 + 16 * 2 = 54.
        const int x = n < 5 ? 8 : 122, y = 22 + 16 * (n % 5);
        // Labels take the odd slots and ids 3801 to 3810, edit boxes the even slots and ids 3812
        // to 3821. The id of a box is therefore its label's plus 11, and 3811 does not occur.
        c[size_t(1 + 2 * n)] = {3801 + n, Ctl::text_right, labels[n], x, y + 2, 14, 10};
        c[size_t(2 + 2 * n)] = {3812 + n, Ctl::edit, "", x + 18, y, 88, 12};
    }
    // Slot 21 follows the last edit box, which n = 9 put into slot 20.
    c[21] = {1, Ctl::default_button, "Ok", 56, 106, 44, 14};
    c[22] = {2, Ctl::button, "Cancel", 136, 106, 44, 14};
    return c;
}();

// Each group: Black, Blue, Green, Red in its left column, Cyan, Magenta, Yellow, White in its right.
constexpr auto colour_controls = [] {
    constexpr const char *names[] = {"Black", "Blue", "Green", "Red", "Cyan", "Magenta", "Yellow", "White"};
    // One title, two boxes with eight radio buttons each, and two push buttons: 1 + 2 * 9 + 2 =
    // 21.
    std::array<ControlTemplate, 21> c{};
    c[0] = {3601, Ctl::text_centre, "--- W i n O R X   C o l o r   S e t u p ---", 0, 6, 240, 10};
    // Slot 0 is the title. The loop leaves i at 19, the slot where the push buttons begin, so
    // another colour would mean changing the size and both fixed slots.
    size_t i = 1;
    // The group ids are nine apart because a box takes the first id and its eight colours the next
    // ones: 3602 with 3603 to 3610, then 3611 with 3612 to 3619. A colour's index is its id minus
    // the group id minus 1.
    for (auto [group_id, label, group_x] : {std::tuple{3602, "Foreground", 8}, std::tuple{3611, "Background", 124}}) {
        c[i++] = {group_id, Ctl::group_box, label, group_x, 20, 108, 66};
        // Colours run down the left column and then the right: Magenta, n = 5, lands at group_x +
        // 56 and y = 34 + 12 = 46. Only n == 0 carries the group flag, so each box starts a radio
        // row of its own.
        for (int n = 0; n < 8; ++n)
            c[i++] = {group_id + 1 + n, Ctl::radio_button, names[n], group_x + 6 + (n < 4 ? 0 : 50),
                      34 + 12 * (n % 4), 46, 10, false, n == 0};
    }
    c[19] = {1, Ctl::default_button, "Ok", 56, 94, 44, 14};
    c[20] = {2, Ctl::button, "Cancel", 140, 94, 44, 14};
    return c;
}();

// F1-F6 on the left, F7-F12 on the right.
constexpr auto function_key_controls = [] {
    constexpr const char *labels[] = {"F1:", "F2:", "F3:", "F4:", "F5:", "F6:",
                                      "F7:", "F8:", "F9:", "F10:", "F11:", "F12:"};
    // One title, twelve pairs and two buttons: 1 + 2 * 12 + 2 = 27.
    std::array<ControlTemplate, 27> c{};
    c[0] = {3700, Ctl::text_centre, "--- F u n c t i o n   K e y s ---", 0, 6, 240, 10};
    for (int n = 0; n < 12; ++n) {
        // F8 is n = 7, so it gets x = 124 and y = 22 + 16 * 1 = 38.
        const int x = n < 6 ? 8 : 124, y = 22 + 16 * (n % 6);
        // Label ids run from 3701 to 3712 and edit ids follow directly from 3713 to 3724, so the
        // distance is 12 here and not 11 as in the Numbers dialog.
        c[size_t(1 + 2 * n)] = {3701 + n, Ctl::text_right, labels[n], x, y + 2, 18, 10};
        c[size_t(2 + 2 * n)] = {3713 + n, Ctl::edit, "", x + 22, y, 86, 12};
    }
    c[25] = {1, Ctl::default_button, "Ok", 56, 122, 44, 14};
    c[26] = {2, Ctl::button, "Cancel", 140, 122, 44, 14};
    return c;
}();

// The plain arrays and the std::array tables both convert to the span of a row; all have static
// storage, so the spans stay valid.
constexpr DialogTemplate dialogs[] = {
    {dialog_terminal, "Terminal", 236, 198, terminal_controls},
    {dialog_dialer_setup, "Dialer", 234, 160, dialer_controls},
    {dialog_numbers, "Numbers", 236, 128, number_controls},
    {dialog_colours, "Colors", 240, 116, colour_controls},
    {dialog_function_keys, "Function Keys", 240, 144, function_key_controls},
};

}  // namespace

std::span<const DialogTemplate> setup_dialogs()
{
    return dialogs;
}
