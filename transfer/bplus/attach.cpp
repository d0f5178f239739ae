// A protocol block on a transfer line: its bytes and waits, and its line errors in the report.
#include <cstdio>

#include "transfer/bplus/engine.h"

namespace bplus {
namespace {
void report_line_error(transfer::Report &report, const char *format, const ProtocolBlock &pb)
{
    char text[48];
    std::snprintf(text, sizeof text, format, unsigned(pb.status));
    report.failure("B-Plus", text, transfer::Severity::warning);
}
}  // namespace

void attach(ProtocolBlock &pb, transfer::Line &line, transfer::Report &report)
{
    pb.hooks.read_byte = [&line](int seconds) {
        const uint32_t start = line.now_ms();
        for (;;) {
            if (line.aborted())
                return -1;
            uint8_t byte;
            if (line.read(&byte, 1) == 1)
                return int(byte);
            if (line.now_ms() - start >= uint32_t(seconds) * 1000u)
                return -1;
            line.pump();
        }
    };
    pb.hooks.write_byte = [&line](uint8_t byte) {
        line.write(&byte, 1);
        return 1;
    };
    pb.hooks.transmit_error = [&report](const ProtocolBlock &b) {
        report_line_error(report, "Transmit Error; Code = %u", b);
    };
    pb.hooks.receive_error = [&report](const ProtocolBlock &b) {
        report_line_error(report, "Receive Error; Code = %u", b);
    };
    pb.hooks.stopping = [&line] { return line.aborted() != 0; };
}

}  // namespace bplus
