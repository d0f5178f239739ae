// The information options: usage and version text.
#include "shell/options.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char *version_text = "WinORX 1.0.0";

constexpr const char *usage_text =
    "usage: winorx [CONFIGFILE]\n"
    "       winorx --help | --version\n"
    "  CONFIGFILE  a configuration file (*.VT) to read after ORX.GLB;\n"
    "              default.vt when none is given and it exists\n"
    "  --help      this text\n"
    "  --version   the version\n"
    "\n"
    "COM1 and COM2 are the lines named by ORX_COM1 and ORX_COM2, one of:\n"
    "  PATH                 a serial device (default /dev/ttyS0 and /dev/ttyS1)\n"
    "  pty:COMMAND          COMMAND run by /bin/sh on a pseudo-terminal as the host\n"
    "  tcp:HOST:PORT        a raw TCP connection (a serial server's raw port)\n"
    "  telnet:HOST[:PORT]   a Telnet connection (port 23 when none is given)\n"
    "  rfc2217:HOST:PORT    a serial port on a Telnet COM-port server (RFC 2217)\n"
    "  modem:BOOK           the built-in Hayes modem; BOOK maps numbers to hosts\n"
    "\n"
    "ORX.GLB is read from the current directory, then VT_DIR, then\n"
    "${XDG_CONFIG_HOME:-$HOME/.config}/winorx, then the copy installed with the program.\n"
    "DOWNLOAD_DIR names the directory for received files.\n";

bool is(const char *arg, const char *option) { return std::strcmp(arg, option) == 0; }

}  // namespace

bool answer_information_option(int argc, char **argv, int &exit_code)
{
    if (argc < 2)
        return false;
    const char *arg = argv[1];
    if (is(arg, "--help") || is(arg, "-h"))
        std::fputs(usage_text, stdout);
    else if (is(arg, "--version"))
        std::printf("%s\n", version_text);
    else
        return false;
    exit_code = std::fflush(stdout) == 0 ? 0 : 1;
    return true;
}
