// The settings record and its start-of-program values.
#include "settings/settings.h"

Settings default_settings()
{
    Settings s{};
    s.port = 1;
    s.baud = 2400;
    s.bits = 8;
    s.parity = parity_none;
    s.stop = 0;
    s.flow = flow_xon_xoff;
    s.dialmax = 30;
    s.backsp = 127;
    s.bell = 1;
    s.winpos_x = 10;
    s.winpos_y = 10;
    s.hangup = hangup_software;
    s.dialwait = 40;
    s.hello = 1;
    s.protocol = -1;
    s.autostart = 1;
    return s;
}

Settings settings = default_settings();
