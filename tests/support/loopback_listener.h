// A listening TCP socket on 127.0.0.1 at a free port, for tests of network lines.
#pragma once

// The socket (-1 on failure); `port` gets the port the system chose.
int listen_on_loopback(int &port);
