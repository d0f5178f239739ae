// orx-transfer bplus: waits for a B-Plus host, answers its ESC I and ENQ and serves its one transfer
// request (download into DIR, or upload from DIR), as the terminal does with B-Plus switched on.
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/window.h"
#include "serial/comm_driver.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "tools/orx-transfer/protocols.h"
#include "transfer/bplus/engine.h"

namespace {

using transfer::Result;

struct FreeBlock {
    void operator()(ProtocolBlock *pb) const
    {
        bp_release(*pb);
        bp_free_pdb(pb);
    }
};

// The host's one request, served from or into `directory`.
Result serve(const bplus::Session &s, const std::string &directory, const bplus::Request &request)
{
    const std::string path = directory + "/" + request.name;
    return request.download ? bplus::download(s, path.c_str()) : bplus::upload(s, path.c_str());
}

// Reception with B-Plus on, until the host's transfer is over, the wait ends or the line drops.
Result serve_host(transfer::Line &line, transfer::Report &report, const std::string &directory, int wait_seconds)
{
    std::unique_ptr<ProtocolBlock, FreeBlock> pb(
        BP_Create_PDB([](size_t size) { return std::calloc(size ? size : 1, 1); }, [](void *block) { std::free(block); }));
    if (!pb) {
        report.failure("bp_activate()", "BP_Create_PDB() Error!", transfer::Severity::stop);
        return Result::failed;
    }
    bplus::attach(*pb, line, report);
    if (!bp_init(*pb, true, bp_speed_interval(settings.baud))) {
        report.failure("ORX", "B-Plus Protocol Activation Failure!", transfer::Severity::stop);
        return Result::failed;
    }
    bplus::DiskFiles files(report);
    const bplus::Session session{line, report, *pb, files};
    Result result = Result::failed;
    bool served = false, dle_seen = false, escape_seen = false;
    const uint32_t start = line.now_ms();
    while (!served && !line.aborted() && line.now_ms() - start < uint32_t(wait_seconds) * 1000u) {
        uint8_t c;
        if (line.read(&c, 1) != 1) {
            line.pump();
            continue;
        }
        // The host's identification request, ESC I, is the terminal emulator's to answer in the
        // window; here nothing else of the emulator is needed.
        const bool identification = escape_seen && c == 'I';
        escape_seen = c == 0x1B;
        if (identification) {
            bp_ident_reply(*pb);
            dle_seen = false;
        } else if (c == 0x05) {
            bp_enq_reply(*pb);
            dle_seen = false;
        } else if (c == 0x10) {
            dle_seen = !dle_seen;
        } else if (c == 'B' && dle_seen) {
            served = true;
            bplus::host_command(line, report, *pb,
                                [&](const bplus::Request &request) { result = serve(session, directory, request); });
        } else {
            dle_seen = false;
        }
    }
    // The host takes the last acknowledgement and hangs up; closing first could cut it off.
    const uint32_t end = line.now_ms();
    while ((comm_output_waiting() || carrier_detect()) && line.now_ms() - end < 2000)
        wait_for_activity(10);
    return result;
}

}  // namespace

int bplus_main(Transfer &t)
{
    int wait_seconds = 60;
    for (auto it = t.options.begin(); it != t.options.end(); ++it)
        if (it->rfind("--wait=", 0) == 0) {
            wait_seconds = std::atoi(it->c_str() + 7);
            t.options.erase(it);
            break;
        }
    if (t.operands.size() > 1)
        return usage_error(t, "at most one DIR");
    const char *download_dir = std::getenv("DOWNLOAD_DIR");
    const std::string directory = !t.operands.empty() ? t.operands[0] : download_dir && *download_dir ? download_dir : ".";
    // B-Plus tells only served or not: an abort or a lost line is a failure here.
    return run_session(t, Protocol::bplus, [&](transfer::Line &line, transfer::Report &report) {
        return serve_host(line, report, directory, wait_seconds) == Result::ok ? Result::ok : Result::failed;
    });
}
