// The B-Plus engines against a scripted host over a transfer line and report: downloads with
// their time-outs, NAKs, duplicates, resume and the questions about an existing file, uploads
// with ENQ recovery, the host's failure packet, a disk that cannot be written, the user's abort
// and a lost carrier, and the host command that leads to them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "tests/bplus/scripted_host.h"
#include "tests/support/recording_report.h"
#include "tests/support/test_dir.h"
#include "transfer/bplus/engine.h"

using namespace std::string_literals;
namespace fs = std::filesystem;
using bplus_test::ScriptedHost;
using transfer::Answer;
using transfer::Result;

namespace {
std::string nak() { return std::string(1, char(NAK)); }

// A packet whose check does not fit its data: one data byte changed after framing.
std::string damaged(int sequence, std::string_view data, int check_method = 0)
{
    // Index 4 is the byte after the type letter, so the data needs at least two bytes: in "Nhi"
    // the 'h' becomes 'i' while the check stays as it was.
    std::string framed = frame(sequence, data, check_method);
    framed[4] = char(framed[4] ^ 0x01);
    return framed;
}

// The engine sends this CRC in decimal when it asks to resume: for "hello " the packet is "Tr6 "
// and the number, 6 being the length of what is already there.
std::string crc_of(const std::string &bytes)
{
    uint16_t crc = bp_crc_start;
    for (char c : bytes)
        crc = bp_crc_update(crc, uint8_t(c));
    return std::to_string(crc);
}

std::string contents(const fs::path &p)
{
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The same event every 30 s, `count` times: a reader waiting out its time-outs.
std::vector<std::string> every_30s(const std::string &event, int count, int per_wait = 1)
{
    // per_wait is 2 for inquiries, which go out as two ENQs at a time; ten waits then give 20
    // events, the last pair at 300 s.
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i)
        for (int k = 0; k < per_wait; ++k)
            out.push_back(event + " @" + std::to_string(30 * i) + "s");
    return out;
}

template <typename T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The order is host(), then run(), since run() dereferences the line that host() makes. Tests that
// loop over cases call TearDown() and SetUp() themselves, which leaves one SetUp() open for the
// framework's own TearDown().
class BplusSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fresh_test_dir("bplus_session_");
        pb = BP_Create_PDB([](size_t size) { return std::calloc(size, 1); }, [](void *block) { std::free(block); });
        ASSERT_TRUE(pb);
        ASSERT_TRUE(bp_init(*pb, true, 5));
        pb->sequence = 1;           // the host's transfer request was packet 1
    }
    void TearDown() override
    {
        // bp_release works on the block, so it has to come before bp_free_pdb, which frees the
        // block.
        bp_release(*pb);
        bp_free_pdb(pb);
        fs::remove_all(dir);
    }

    void host(std::string opening, std::vector<std::string> replies)
    {
        // A new line replaces the old one, so abort_after, abort_value and check_method have to be
        // set on it after this call, and the block is attached afresh.
        line = std::make_unique<ScriptedHost>(std::move(opening), std::move(replies));
        bplus::attach(*pb, *line, report);
    }
    Result run(Result (*engine)(const bplus::Session &, const char *), const std::string &name)
    {
        return engine({*line, report, *pb, files}, at(name).c_str());
    }
    std::string at(const std::string &name) const { return (dir / name).string(); }
    // The report with the scratch directory left out of the names.
    std::vector<std::string> told() const
    {
        std::vector<std::string> out;
        const std::string prefix = dir.string() + "/";
        for (std::string e : report.events) {
            if (const size_t p = e.find(prefix); p != std::string::npos)
                e.erase(p, prefix.size());
            out.push_back(e);
        }
        return out;
    }

    fs::path dir;
    ProtocolBlock *pb = nullptr;
    std::unique_ptr<ScriptedHost> line;
    // files is built from report and members are built in the order of declaration, so report
    // stays above it. Tests clear it by assignment, which keeps the same object in use.
    transfer_test::RecordingReport report;
    bplus::DiskFiles files{report};
};
}  // namespace

TEST_F(BplusSession, Downloads)
{
    const std::string resume_ask = "ask B-PLus: File Exists! Attempt to Resume Download?";
    const std::string overwrite_ask = "ask B-Plus: File Exists! OK to Overwrite?";
    // Events and replies read in step: in the first case "ack 1" brings the size packet, "ack 2"
    // and "ack 3" the data, and "ack 4" the close. An empty reply is a silence; the reader then
    // waits 30 s and sends a NAK. Where the engine opens with a packet of its own, as in a resume
    // or a cancel, there is no "ack 1". The literal "TIBX\0" "11" is split because \011 would be
    // one octal escape.
    const struct {
        const char *name;
        std::optional<std::string> existing;     // REPORT.TXT before the transfer
        int resume_level;                        // the host's download resume parameter
        // One answer serves all the questions of a case, so the failed resume gets a yes twice.
        Answer answer;
        std::vector<std::string> replies;        // the host's, one per event it heard
        Result result;
        std::string file, content;               // a file and its bytes afterwards
        std::vector<std::string> events, told;
    } cases[] = {
        {"two packets and the size", {}, 0, Answer::yes,
         {frame(2, "TIBX\0" "11"s), frame(3, "Nhello "), frame(4, "Nworld"), frame(5, "TC")}, Result::ok,
         "REPORT.TXT", "hello world", {"ack 1", "ack 2", "ack 3", "ack 4", "ack 5"},
         {"start REPORT.TXT 0", "progress 6/11", "progress 11/11"}},
        {"a silent host: a NAK after 30 s, then the packet", {}, 0, Answer::yes,
         {"", frame(2, "Nhi"), frame(3, "TC")}, Result::ok, "REPORT.TXT", "hi",
         {"ack 1", "nak @30s", "ack 2", "ack 3"},
         {"start REPORT.TXT 0", "warning B-Plus: Receive Error; Code = 1", "progress 2/0"}},
        {"a bad checksum: a NAK at once, then the packet", {}, 0, Answer::yes,
         {damaged(2, "Nhi"), frame(2, "Nhi"), frame(3, "TC")}, Result::ok, "REPORT.TXT", "hi",
         {"ack 1", "nak @0s", "ack 2", "ack 3"},
         {"start REPORT.TXT 0", "warning B-Plus: Receive Error; Code = 6", "progress 2/0"}},
        {"a packet repeated: acknowledged again, written once", {}, 0, Answer::yes,
         {frame(2, "Nhi") + frame(2, "Nhi"), "", frame(3, "TC")}, Result::ok, "REPORT.TXT", "hi",
         {"ack 1", "ack 2", "ack 2", "ack 3"}, {"start REPORT.TXT 0", "progress 2/0"}},
        {"the host's failure packet", {}, 0, Answer::yes, {frame(2, "Nhi") + frame(3, "FE:Host disk full")},
         Result::failed, "REPORT.TXT", "hi", {"ack 1", "ack 2", "ack 3"},
         {"start REPORT.TXT 0", "progress 2/0", "message B protocol Failure: Host disk full"}},
        {"a host gone for good: ten NAKs 30 s apart", {}, 0, Answer::yes, {}, Result::failed, "REPORT.TXT", "",
         std::vector<std::string>{"ack 1"} + every_30s("nak", 10),
         std::vector<std::string>{"start REPORT.TXT 0"} +
             std::vector<std::string>(10, "warning B-Plus: Receive Error; Code = 1")},
        {"resume: the check of what is there, then the rest", "hello "s, 2, Answer::yes,
         {ack(2) + frame(3, "Nworld"), frame(4, "TC")}, Result::ok, "REPORT.TXT", "hello world",
         {"2:Tr6 " + crc_of("hello "), "ack 3", "ack 4"},
         {"start REPORT.TXT 0", resume_ask, "progress 6/0", "progress 11/0"}},
        {"a resume the host cannot make: asked again, received anew", "hello "s, 2, Answer::yes,
         {ack(2) + frame(3, "Tf"), frame(4, "Nnew"), frame(5, "TC")}, Result::ok, "REPORT.TXT", "new",
         {"2:Tr6 " + crc_of("hello "), "ack 3", "ack 4", "ack 5"},
         {"start REPORT.TXT 0", resume_ask, "progress 6/0", "ask B-Plus: Resume Failed! OK to Overwrite?",
          "progress 3/0"}},
        {"overwrite refused: received under the tilde name", "old"s, 0, Answer::no,
         {frame(2, "Nnew"), frame(3, "TC")}, Result::ok, "REPORT.TX~", "new", {"ack 1", "ack 2", "ack 3"},
         {"start REPORT.TXT 0", overwrite_ask, "progress 3/0"}},
        {"the question cancelled: the host is told", "old"s, 0, Answer::cancel, {}, Result::aborted,
         "REPORT.TXT", "old", {"2:FATransfer cancelled"},
         {"start REPORT.TXT 0", overwrite_ask, "message Transfer abort acknowledged"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The first pass closes the fixture the framework opened, and the new directory keeps
        // files of one case from turning up as existing files in the next.
        TearDown();
        SetUp();
        report = {};
        report.answer = c.answer;
        if (c.existing)
            std::ofstream(dir / "REPORT.TXT", std::ios::binary) << *c.existing;
        pb->download_resume = c.resume_level;
        host("", c.replies);
        EXPECT_EQ(run(bplus::download, "REPORT.TXT"), c.result);
        EXPECT_EQ(contents(dir / c.file), c.content);
        EXPECT_EQ(line->events, c.events);
        EXPECT_EQ(told(), c.told);
        if (c.existing && c.file != "REPORT.TXT") {
            EXPECT_EQ(contents(dir / "REPORT.TXT"), *c.existing) << "the original is untouched";
        }
    }
}

TEST_F(BplusSession, AFileThatCannotBeWrittenIsReportedToBoth)
{
    // /dev/full takes the bytes into the stream's buffer and refuses them when it is written out.
    fs::create_symlink("/dev/full", dir / "FULL.DAT");
    report.answer = Answer::yes;
    std::vector<std::string> replies;
    // Numbers go from 2 to 9 and on through 0. No closing TC packet is in the list, so the
    // download cannot end well before the write fails.
    for (int i = 0; i < 30; ++i)
        replies.push_back(frame((2 + i) % 10, "N" + std::string(500, 'x')));
    host("", replies);
    EXPECT_EQ(run(bplus::download, "FULL.DAT"), Result::failed);
    EXPECT_NE(std::find(report.events.begin(), report.events.end(), "message Disk write error"), report.events.end());
    // The failure packet's number depends on when the stream writes its buffer out, so only the
    // end of the event is matched.
    EXPECT_NE(std::find_if(line->events.begin(), line->events.end(),
                           [](const std::string &e) { return e.ends_with(":FIDisk write error"); }),
              line->events.end());
}

TEST_F(BplusSession, AbortAndCarrierLossEndTheDownloadAndTellTheHost)
{
    for (int value : {1, -1}) {
        SCOPED_TRACE(value);
        TearDown();
        SetUp();
        report = {};
        host("", {frame(2, "Npart"), frame(3, "Nmore"), frame(4, "TC")});
        // The flag goes up once "ack 2" is heard. "Nmore" is put on the line at that point but is
        // not taken: the failure packet has number 3, one after the last packet accepted, and the
        // file stops at "part".
        line->abort_after = 2;
        line->abort_value = value;
        EXPECT_EQ(run(bplus::download, "PART.DAT"), Result::aborted);
        EXPECT_EQ(contents(dir / "PART.DAT"), "part") << "what arrived is kept";
        EXPECT_EQ(line->events, (std::vector<std::string>{"ack 1", "ack 2", "3:FATransfer cancelled"}));
        EXPECT_EQ(told(), (std::vector<std::string>{"start PART.DAT 0", "progress 4/0",
                                                    "message Transfer abort acknowledged"}));
    }
}

TEST_F(BplusSession, Uploads)
{
    // A block of 513 bytes holds the letter 'N' and 512 bytes of data, so 600 bytes go as 512 and
    // 88.
    const std::string big(600, 'u');
    const struct {
        const char *name;
        std::string content;                     // UP.DAT
        // Once the list is used up the host acknowledges good packets, but never an ENQ. An empty
        // list is therefore a willing host from the start, while a single empty reply is spent on
        // the data packet and leaves the ENQs unanswered for ten waits. After a NAK the two ack(1)
        // answer the two ENQs and say that packet 2 has not arrived, which brings the resend.
        std::vector<std::string> replies;
        // -1 never raises the flag; 1 raises it as soon as the first packet is heard, before any
        // progress is reported.
        int abort_after;
        Result result;
        std::vector<std::string> events, told;
        int abort_value = 1;                     // -1: the carrier is lost
    } cases[] = {
        {"two packets and the close, each acknowledged", big, {}, -1, Result::ok,
         {"2:N" + big.substr(0, 512), "3:N" + big.substr(512), "4:TC"},
         {"start UP.DAT 0", "progress 512/600", "progress 600/600"}},
        {"a NAK: ENQ twice, the host's acknowledgement twice, the packet again", "hi", {nak(), ack(1), ack(1)}, -1,
         Result::ok, {"2:Nhi", "enq @0s", "enq @0s", "2:Nhi", "3:TC"},
         {"start UP.DAT 0", "progress 2/2", "warning B-Plus: Transmit Error; Code = 0"}},
        {"a silent host: ENQs every 30 s, given up after ten", "hi", {""}, -1, Result::failed,
         std::vector<std::string>{"2:Nhi"} + every_30s("enq", 10, 2),
         std::vector<std::string>{"start UP.DAT 0", "progress 2/2"} +
             std::vector<std::string>(10, "warning B-Plus: Transmit Error; Code = 1") +
             std::vector<std::string>{"message Remote is not responding"}},
        {"the host's failure packet", "hi", {frame(3, "FXNo room here")}, -1, Result::failed, {"2:Nhi", "ack 3"},
         {"start UP.DAT 0", "progress 2/2", "message XNo room here"}},
        {"the user's abort: the host is told", "hi", {}, 1, Result::aborted, {"2:Nhi", "3:FATransfer cancelled"},
         {"start UP.DAT 0", "message Transfer abort acknowledged"}},
        {"a lost carrier ends it the same way", "hi", {}, 1, Result::aborted, {"2:Nhi", "3:FATransfer cancelled"},
         {"start UP.DAT 0", "message Transfer abort acknowledged"}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        report = {};
        std::ofstream(dir / "UP.DAT", std::ios::binary) << c.content;
        host("", c.replies);
        line->abort_after = c.abort_after;
        line->abort_value = c.abort_value;
        EXPECT_EQ(run(bplus::upload, "UP.DAT"), c.result);
        EXPECT_EQ(line->events, c.events);
        EXPECT_EQ(told(), c.told);
    }
}

TEST_F(BplusSession, HostCommandNegotiatesThenServesTheRequest)
{
    // The host offers a window of one and CRC; after the exchange its packets carry CRCs, and it
    // acknowledges the two packets of the upload with one acknowledgement.
    const std::string plus = frame(1, "+\x01\x01\x04\x01"s).substr(2);
    std::string every_byte;
    // 600 bytes run through all 256 values, control bytes included, and need two packets of 512
    // and 88.
    for (int i = 0; i < 600; ++i)
        every_byte.push_back(char(i % 256));
    // The openings start after DLE 'B', which substr(2) removes: host_command() takes over once
    // those two bytes have been read. The '+' packet carries a checksum and the packets after the
    // exchange a CRC, hence the method 1 in the later frames. In the last case a window of 1 lets
    // packets 4 and 5 go out before ack(5) covers both.
    const struct {
        const char *name;
        std::string opening;
        std::vector<std::string> replies;
        bool download;
        // The host asks for "DATA.BIN"; the name served and written is lower case.
        std::string file, content;
        std::vector<std::string> events;
    } cases[] = {
        {"a download with a bad CRC on the way", plus,
         {ack(2) + frame(3, "TDBDATA.BIN", 1), damaged(4, "Nhello", 1), frame(4, "Nhello", 1), frame(5, "TC", 1)},
         true, "data.bin", "hello", {"2:+", "ack 3", "nak @0s", "ack 4", "ack 5"}},
        {"an upload, its request acknowledged at once", frame(1, "TUBup.dat").substr(2), {""}, false, "up.dat",
         "up", {"ack 1", "2:Nup", "3:TC"}},
        {"an upload after the exchange: CRCs, two packets in flight, every control byte quoted", plus,
         {ack(2) + frame(3, "TUBall.bin", 1), "", "", ack(5)}, false, "all.bin", every_byte,
         {"2:+", "ack 3", "4:N" + every_byte.substr(0, 512), "5:N" + every_byte.substr(512), "6:TC"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Here packet 1 is still to come, as the opening, so the block starts at 0 instead of the
        // 1 from SetUp().
        pb->sequence = 0;
        if (!c.download)
            std::ofstream(dir / c.file, std::ios::binary) << c.content;
        host(c.opening, c.replies);
        std::vector<std::string> served;
        Result transferred = Result::failed;
        auto serve = [&](const bplus::Request &request) {
            served.push_back(request.name);
            // The host must switch to the negotiated check here, after the '+' packet it read with
            // a checksum and before the first packet of the transfer. It cannot wait until
            // host_command() returns, because the block is reset by then.
            line->check_method = pb->check_method;
            transferred = run(request.download ? bplus::download : bplus::upload, request.name);
        };
        EXPECT_EQ(bplus::host_command(*line, report, *pb, serve), Result::ok);
        EXPECT_EQ(served, std::vector<std::string>{c.file});
        EXPECT_EQ(transferred, Result::ok);
        // For an upload this compares the source file, which has to come through unchanged; the
        // bytes sent are compared in the events.
        EXPECT_EQ(contents(dir / c.file), c.content);
        EXPECT_EQ(line->events, c.events);
        EXPECT_EQ(pb->check_method, 0) << "the block is reset after the transfer";
    }
}
