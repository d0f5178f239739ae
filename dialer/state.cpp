// Dialler and script state.
#include "dialer/state.h"

bool script_running = false;
bool modem_connected = false;
bool dial_aborted = false;
