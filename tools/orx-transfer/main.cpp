// orx-transfer: file transfer by XMODEM, YMODEM and the other protocols from the command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/orx-transfer/common.h"
#include "tools/orx-transfer/protocols.h"

namespace {

struct Protocol {
    const char *name;
    int (*run)(Transfer &t);
    const char *options;
};

constexpr Protocol protocols[] = {
    {"xmodem", xmodem_main, "send: [--1k]; receive: [--crc]  (one FILE)"},
    {"ymodem", ymodem_main, "send: [--1k] FILE...; receive: [-g|--ymodem-g] [DIR] (DOWNLOAD_DIR, else .)"},
    {"kermit", kermit_main, "send: [--text] [--finish] [--7bit] FILE...|'WILDCARD'; receive: [--text] [--7bit] [DIR];\n"
                            "           get [--text] [--finish] [--7bit] NAME [DIR]; finish  (binary unless --text);\n"
                            "           all: [--window N (1-31, default 31)|--no-window] [--stream]"},
    {"zmodem", zmodem_main, "send [--text] FILE...|'WILDCARD'; receive [--text] [DIR] (DOWNLOAD_DIR, else .)"},
    {"bplus", bplus_main, "receive|send [--wait=SECONDS] [DIR]: serves the host's one transfer request;\n"
                          "           downloads land in DIR (DOWNLOAD_DIR, else .), uploads are read from it"},
};

int usage()
{
    std::fprintf(stderr,
                 "usage: orx-transfer [--line SPEC | --port DEVICE] [--baud N] [--frame 8N1] [--yes|--no] [--overwrite]\n"
                 "                    PROTOCOL send FILE... | PROTOCOL receive [TARGET]\n"
                 "SPEC: a device path, pty:COMMAND, tcp:HOST:PORT, telnet:HOST[:PORT], rfc2217:HOST:PORT\n"
                 "      or stdio: (the default)\n"
                 "--frame: data bits, parity (N, O, E, M, S) and stop bits\n"
                 "exit status: 0 success, 1 failure, 2 aborted or usage error\n");
    for (const auto &p : protocols)
        std::fprintf(stderr, "  %-8s %s\n", p.name, p.options);
    return exit_usage;
}

}  // namespace

// Common options, read by common.cpp.
bool parse_common_option(int argc, char **argv, int &i);

int main(int argc, char **argv)
{
    int i = 1;
    bool overwrite = false;              // given before the protocol, as the usage shows it
    while (i < argc && argv[i][0] == '-') {
        if (std::strcmp(argv[i], "--overwrite") == 0) {
            overwrite = true;
            ++i;
        } else if (!parse_common_option(argc, argv, i)) {
            return usage();
        }
    }
    if (argc - i < 2)
        return usage();
    Transfer t;
    t.overwrite = overwrite;
    t.protocol = argv[i++];
    std::string direction = argv[i++];
    const bool kermit_command = t.protocol == "kermit" && (direction == "get" || direction == "finish");
    if (direction != "send" && direction != "receive" && !kermit_command)
        return usage();
    t.direction = direction;
    t.sending = direction == "send";
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--overwrite") == 0)
            t.overwrite = true;
        else if (std::strcmp(argv[i], "--window") == 0 && i + 1 < argc)   // the value as its own word
            t.options.push_back(std::string("--window=") + argv[++i]);
        else if (argv[i][0] == '-' && argv[i][1])
            t.options.push_back(argv[i]);
        else
            t.operands.push_back(argv[i]);
    }
    for (const auto &p : protocols)
        if (t.protocol == p.name)
            return p.run(t);
    return usage();
}
