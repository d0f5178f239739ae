// CHGCOLR: the Colors dialog (360): text and background colour, applied on "Ok".
#include <array>

#include "config/colour_names.h"
#include "config/setup_dialogs.h"
#include "terminal/colours.h"

namespace {

// Shows the current text and background colours as two rows of eight radio buttons and applies
// both on "Ok". Opening the dialog sets both groups from the live colours, which also replaces
// choices left from an earlier, cancelled dialog; clicks change only the pending index.
constexpr int foreground_first = 3603, background_first = 3612;
// The buttons run Black, Blue, Green, Red, Cyan, Magenta, Yellow, White; brown shows as yellow.
constexpr std::array<int, 8> button_index = {0, 1, 2, 4, 3, 5, 6, 7};

struct Group { int first; int pending; };
Group foreground{foreground_first, 0}, background{background_first, 0};

// Moves the check mark and the pending index together; button 3, Red, stores colour index 4.
void choose(Window dlg, Group &g, int button)
{
    check_radio_button(dlg, g.first, g.first + 7, g.first + button);
    g.pending = button_index[size_t(button)];
}

void show_colour(Window dlg, Group &g, uint32_t rgb)
{
    // Shades collapse to the eight basic colours: 0x800000 has only red, gives index 4 and so
    // checks button 3.
    const int index = colour_index_of_rgb(rgb);
    for (int button = 0; button < 8; ++button)
        if (button_index[size_t(button)] == index)
            choose(dlg, g, button);
}

bool clicked_in(Window dlg, Group &g, int id)
{
    if (id < g.first || id > g.first + 7)
        return false;
    choose(dlg, g, id - g.first);
    return true;
}

}  // namespace

int CHGCOLR(Window dlg, Msg m, uintptr_t wparam, intptr_t)
{
    if (m == Msg::init_dialog) {
        show_colour(dlg, foreground, fg_colour);
        show_colour(dlg, background, bg_colour);
        return 1;
    }
    if (m != Msg::command)
        return 0;
    const int id = int(wparam & 0xFFFF);
    if (id == id_ok) {
        // Both are applied even if one was clicked; the other is the basic colour found at
        // opening.
        set_colours(foreground.pending, background.pending);
        end_dialog(dlg, 1);
        return 1;
    }
    if (id == id_cancel) {
        end_dialog(dlg, 0);
        return 1;
    }
    return clicked_in(dlg, foreground, id) || clicked_in(dlg, background, id) ? 1 : 0;
}
