// The menu resource of the main window.
#include "resources/menu.h"

namespace {

constexpr MenuItem file_items[] = {
    {1000, "&Open...", false, false},
    {1010, "&Save as...", true, false},
    {0, nullptr, false, false},
    {1060, "Screen &Image...", false, false},
    {1070, "&Log File", true, false},
    {0, nullptr, false, false},
    {1080, "&Exit", false, false},
    {1090, "&About WinORX...", false, false},
};
constexpr MenuItem edit_items[] = {
    {2000, "&Copy", false, false},
    {2010, "&Paste", false, false},
    {2020, "C&lear", false, false},
};
constexpr MenuItem setup_items[] = {
    {3000, "&Terminal...", false, false},
    {3010, "Serial &Port...", false, false},
    {0, nullptr, false, false},
    {3020, "&Dialer...", false, false},
    {3030, "&Numbers...", false, false},
    {0, nullptr, false, false},
    {3040, "&Colors...", false, false},
    {3050, "&Function Keys...", false, false},
    {0, nullptr, false, false},
    {3060, "&Large Window", false, true},
    {3070, "&Small Window", false, false},
};
constexpr MenuItem modem_items[] = {
    {4000, "&Dial...", true, false},
    {4010, "&Login", true, false},
    {4020, "&Hangup", true, false},
    {4030, "&Number", true, false},
};
constexpr MenuItem transfer_items[] = {
    {5000, "Kermit Send...", true, false},
    {5010, "Kermit Receive...", true, false},
    {5015, "Kermit Get...", true, false},
    {5016, "Kermit Finish", true, false},
    {0, nullptr, false, false},
    {5020, "Xmodem Send...", true, false},
    {5030, "Xmodem Receive...", true, false},
    {0, nullptr, false, false},
    {5040, "Ymodem Send...", true, false},
    {5050, "Ymodem Receive...", true, false},
    {0, nullptr, false, false},
    {5060, "Zmodem Send...", true, false},
    {5070, "Zmodem Receive...", true, false},
    {0, nullptr, false, false},
    {5080, "B-Plus Protocol", true, false},
};
constexpr MenuPopup popups[] = {
    {"&File", file_items},
    {"&Edit", edit_items},
    {"&Setup", setup_items},
    {"&Modem", modem_items},
    {"&Transfer", transfer_items},
};

}  // namespace

std::span<const MenuPopup> main_menu()
{
    return popups;
}
