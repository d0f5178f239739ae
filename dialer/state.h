// Dialler and script state that the rest of the program consults.
#pragma once

extern bool script_running;     // a script is being interpreted
extern bool modem_connected;    // the dialler or a script made a connection
extern bool dial_aborted;       // the dialler's abort request
