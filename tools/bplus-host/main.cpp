// bplus-host: plays a B-Plus host on a line (standard input and output by default) for tests:
// sends DLE 'B' commands, serves a download, takes an upload, and injects faults on request.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tools/bplus-host/host_link.h"
#include "transfer/bplus/checks.h"

using namespace bphost;

namespace {

struct Options {
    std::string line = "stdio:";
    std::string direction;           // download, upload
    std::string file;                // download: the file served; upload: where the upload is kept
    std::string name;                // the name announced; default: the file's
    char request_direction = 0;      // overrides 'D' / 'U' in the request (a refused direction)
    bool wait_for_cr = false;        // start only when the terminal sends CR (the user's Enter)
    bool ident = true;               // start with ESC I and check the identification
    bool enq = true;                 // then ENQ and check the answer
    bool plus = true;                // offer transport parameters
    int check_method = 1, window = 2, block = 4, resume = 2;
    bool info = true;                // send the file information packet
    bool refuse_resume = false;
    long drop_after = -1;            // download: bytes of the file after which the line is dropped
    long fail_after = -1;            // download: bytes after which the host sends a failure packet
    int corrupt = 0;                 // this many packets go out with a bad check (each resent)
    bool unknown_packet = false;     // download: an 'X' packet in the middle
    long silent_after = -1;          // upload: bytes after which the host stops answering
    int timeout = 30;
};

int usage()
{
    std::fprintf(stderr,
                 "usage: bplus-host [--line SPEC] [--name NAME] [--direction C] [--wait-for-cr] [--no-ident] [--no-enq]\n"
                 "                  [--no-plus] [--checksum] [--window N] [--block N] [--resume N] [--no-info]\n"
                 "                  [--refuse-resume] [--drop-after BYTES] [--fail-after BYTES] [--corrupt N]\n"
                 "                  [--unknown-packet] [--silent-after BYTES] [--timeout S]\n"
                 "                  download FILE | upload FILE\n"
                 "exit status: 0 the transfer went as the host expected, 1 otherwise, 2 usage\n");
    return 2;
}

bool parse(int argc, char **argv, Options &o)
{
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--line") o.line = value();
        else if (a == "--name") o.name = value();
        else if (a == "--direction") o.request_direction = value()[0];
        else if (a == "--wait-for-cr") o.wait_for_cr = true;
        else if (a == "--no-ident") o.ident = false;
        else if (a == "--no-enq") o.enq = false;
        else if (a == "--no-plus") o.plus = false;
        else if (a == "--checksum") o.check_method = 0;
        else if (a == "--window") o.window = std::atoi(value());
        else if (a == "--block") o.block = std::atoi(value());
        else if (a == "--resume") o.resume = std::atoi(value());
        else if (a == "--no-info") o.info = false;
        else if (a == "--refuse-resume") o.refuse_resume = true;
        else if (a == "--drop-after") o.drop_after = std::atol(value());
        else if (a == "--fail-after") o.fail_after = std::atol(value());
        else if (a == "--corrupt") o.corrupt = std::atoi(value());
        else if (a == "--unknown-packet") o.unknown_packet = true;
        else if (a == "--silent-after") o.silent_after = std::atol(value());
        else if (a == "--timeout") o.timeout = std::atoi(value());
        else return false;
    }
    if (argc - i != 2)
        return false;
    o.direction = argv[i];
    o.file = argv[i + 1];
    if (o.name.empty())
        o.name = o.file.substr(o.file.find_last_of('/') + 1);
    return o.direction == "download" || o.direction == "upload";
}

std::string file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Host {
public:
    Host(const Options &o, HostLink &l) : o_(o), link_(l) {}
    int run();
    std::string report;

private:
    bool fail(const std::string &why)
    {
        report += why + "\n";
        return false;
    }
    bool identify();
    bool greet();
    bool negotiate();
    bool download();
    bool upload();
    // A failure packet from the terminal ends the transfer; the host notes its text.
    bool terminal_failed(const Event &e)
    {
        if (e.kind != Event::packet || e.data.empty() || e.data[0] != 'F')
            return false;
        report += "terminal failure: " + e.data.substr(1) + "\n";
        return true;
    }
    const Options &o_;
    HostLink &link_;
    size_t block_ = 512;             // before an exchange: 512 data bytes a packet
};

// A host's first question: ESC I, answered by the terminal's identification text, its B
// checksum in two hex digits, and CR.
bool Host::identify()
{
    bool complete = false;
    if (o_.wait_for_cr && (link_.text_line(o_.timeout, complete), !complete))
        return fail("no CR from the terminal to start on");
    if (!o_.ident)
        return true;
    link_.raw("\x1bI");
    std::string reply = link_.text_line(o_.timeout, complete);
    if (!complete || reply.size() < 3)
        return fail("no answer to ESC I: '" + reply + "'");
    const std::string text = reply.substr(0, reply.size() - 2);
    uint8_t sum = 0;
    for (char c : text)
        sum = bp_checksum_update(sum, uint8_t(c));
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    if (reply.compare(reply.size() - 2, 2, hex) != 0)
        return fail("identification with a wrong check: '" + reply + "'");
    report += "identified: " + text + "\n";
    return true;
}

bool Host::greet()
{
    if (!o_.enq)
        return true;
    link_.raw(std::string(1, char(ENQ)));
    Event e = link_.next(o_.timeout);
    if (e.kind == Event::plus_reply)
        e = link_.next(o_.timeout);
    if (e.kind != Event::ack || e.digit != 0)
        return fail("no answer to ENQ");
    return true;
}

bool Host::negotiate()
{
    std::string plus = {'+', char(o_.window), char(o_.window), char(o_.block), char(o_.check_method), 1, 0};
    plus += std::string("\x14\x00\xd4\x00\x00\x00\x00\x00", 8);
    plus += {char(o_.resume), 0, 1};
    if (link_.send(plus) && link_.drain())
        return fail("the terminal acknowledged '+' without its own parameters");
    const Event &e = link_.last_packet;
    if (e.kind != Event::packet || e.data.empty() || e.data[0] != '+')
        return fail("no '+' answer from the terminal");
    link_.forget_unacked();
    auto theirs = [&e](size_t i) { return i < e.data.size() ? int(uint8_t(e.data[i])) : 0; };
    link_.check_method = std::min(o_.check_method, theirs(4));
    link_.window = std::min(o_.window, theirs(2));
    link_.quote_high = true;
    block_ = size_t(std::min(o_.block, theirs(3))) * 128;
    report += "negotiated: check " + std::to_string(link_.check_method) + ", window " +
              std::to_string(link_.window) + ", block " + std::to_string(block_) + "\n";
    return true;
}

bool Host::download()
{
    const std::string data = file_bytes(o_.file);
    const char direction = o_.request_direction ? o_.request_direction : 'D';
    size_t offset = 0;
    if (!link_.send(std::string("T") + direction + "B" + o_.name) || !link_.drain()) {
        const Event &p = link_.last_packet;
        if (terminal_failed(p))
            return direction != 'D';
        if (p.kind != Event::packet || p.data.rfind("Tr", 0) != 0)
            return fail("transfer request not answered");
        link_.forget_unacked();
        unsigned long size = 0;
        unsigned crc = 0;
        std::sscanf(p.data.c_str() + 2, "%lu %u", &size, &crc);
        uint16_t ours = bp_crc_start;
        for (size_t i = 0; i < size && i < data.size(); ++i)
            ours = bp_crc_update(ours, uint8_t(data[i]));
        bool accept = size <= data.size() && ours == crc && !o_.refuse_resume;
        report += "resume request at " + std::to_string(size) + (accept ? ": accepted\n" : ": refused\n");
        if (accept)
            offset = size;
        else if (!link_.send("Tf") || !link_.drain())
            return fail("resume refusal not acknowledged");
    }
    if (direction != 'D')
        return fail("a refused direction was accepted");
    if (o_.info && !link_.send(std::string("TIB") + '\0' + std::to_string(data.size())))
        return fail("file information not acknowledged");
    link_.corrupt_next = o_.corrupt;
    for (size_t at = offset; at < data.size(); at += block_) {
        if (o_.drop_after >= 0 && long(at) >= o_.drop_after) {
            report += "dropping the line after " + std::to_string(at) + " bytes\n";
            return true;
        }
        if (o_.fail_after >= 0 && long(at) >= o_.fail_after) {
            link_.send("FXHost gave up");
            link_.drain();
            return true;
        }
        if (o_.unknown_packet && at > offset) {
            // The terminal acknowledges the packet, then answers it with a failure packet.
            if (link_.send("Xjunk") && link_.drain())
                link_.last_packet = link_.next_packet(o_.timeout, true);
            return terminal_failed(link_.last_packet);
        }
        if (!link_.send("N" + data.substr(at, block_)))
            return terminal_failed(link_.last_packet) ? false : fail("data not acknowledged");
    }
    if (!link_.send("TC") || !link_.drain())
        return terminal_failed(link_.last_packet) ? false : fail("end of file not acknowledged");
    report += "download complete: " + std::to_string(data.size() - offset) + " bytes sent\n";
    return true;
}

bool Host::upload()
{
    const char direction = o_.request_direction ? o_.request_direction : 'U';
    if (!link_.send(std::string("T") + direction + "B" + o_.name) || !link_.drain())
        return terminal_failed(link_.last_packet) ? direction != 'U' : fail("transfer request not answered");
    if (direction != 'U')
        return fail("a refused direction was accepted");
    std::string got;
    int rejects = o_.corrupt;
    for (;;) {
        if (o_.silent_after >= 0 && long(got.size()) >= o_.silent_after) {
            report += "going silent after " + std::to_string(got.size()) + " bytes\n";
            std::this_thread::sleep_for(std::chrono::seconds(o_.timeout));
            return true;
        }
        Event e = link_.next_packet(o_.timeout, false);
        if (e.kind != Event::packet)
            return fail("upload stalled after " + std::to_string(got.size()) + " bytes");
        if (e.data[0] == 'N' && rejects > 0) {
            --rejects;
            report += "rejecting packet " + std::to_string(e.digit) + "\n";
            link_.sequence = (e.digit + 9) % 10;
            link_.raw(std::string(1, char(NAK)));
            continue;
        }
        link_.send_ack();
        if (e.data[0] == 'N') {
            got += e.data.substr(1);
        } else if (e.data == "TC") {
            std::ofstream(o_.file, std::ios::binary) << got;
            report += "upload complete: " + std::to_string(got.size()) + " bytes\n";
            return true;
        } else if (terminal_failed(e)) {
            return false;
        } else {
            return fail("unexpected packet '" + e.data.substr(0, 1) + "'");
        }
    }
}

int Host::run()
{
    bool ok = identify() && greet() && (!o_.plus || negotiate()) && (o_.direction == "download" ? download() : upload());
    report += link_.log;
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!parse(argc, argv, o))
        return usage();
    // The terminal hanging up at the end must not keep the host from reporting.
    std::signal(SIGHUP, SIG_IGN);
    int error = 0;
    auto device = open_comm_device(o.line, error);
    if (!device) {
        std::fprintf(stderr, "bplus-host: cannot open %s (%d)\n", o.line.c_str(), error);
        return 1;
    }
    HostLink link(std::move(device));
    Host host(o, link);
    int status = host.run();
    std::fprintf(stderr, "%s", host.report.c_str());
    return status;
}
