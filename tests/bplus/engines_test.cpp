// The download and upload engines and the host command against a scripted host, with real
// files in a scratch directory and the headless window layer answering the questions.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <unistd.h>

#include "platform/headless/headless.h"
#include "resources/templates.h"
#include "tests/bplus/line_fixture.h"
#include "transfer/bplus/bplus.h"
#include "transfer/bplus/session.h"
#include "transfer/services.h"

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {
const std::string nak(1, char(NAK));

std::string read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path &p, const std::string &text) { std::ofstream(p, std::ios::binary) << text; }

std::string crc_text(const std::string &bytes)
{
    uint16_t crc = bp_crc_start;
    for (char c : bytes)
        crc = bp_crc_update(crc, uint8_t(c));
    return std::to_string(crc);
}

std::vector<std::string> box_texts()
{
    std::vector<std::string> texts;
    for (const auto &b : headless::message_boxes())
        texts.push_back(b.text);
    return texts;
}

class Bplus : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless::reset();
        xfer_aborted = 0;
        bp_session = {};
        line_ = std::make_unique<ScriptedLine>();
        bp_fill_interface(ib, &line().pb());
        line().pb().sequence = 1;          // the host's transfer request was packet 1
        dir = fs::temp_directory_path() / ("bplus_test_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // The host's answers: the first is on the line at once, each later one when it runs dry.
    void host(std::deque<std::string> replies)
    {
        if (!replies.empty()) {
            line().feed(replies.front());
            replies.pop_front();
        }
        line().when_dry = [replies](ScriptedLine &l) mutable {
            if (!replies.empty()) {
                l.feed(replies.front());
                replies.pop_front();
            }
        };
    }
    ScriptedLine &line() { return *line_; }
    std::string at(const std::string &name) const { return (dir / name).string(); }

    std::unique_ptr<ScriptedLine> line_;
    InterfaceBlock ib{};
    fs::path dir;
};
}  // namespace

TEST_F(Bplus, Downloads)
{
    const std::string info = "TIBX\0" "500"s;
    const struct {
        const char *name;
        std::optional<std::string> existing;   // REPORT.TXT before the transfer
        int resume_level;
        std::vector<int> answers;
        std::deque<std::string> host;
        int result;
        std::string file, content;             // a file and its bytes afterwards
        std::string sent;
        std::vector<std::string> boxes;
    } cases[] = {
        {"a new file, with file information", std::nullopt, 0, {},
         {frame(2, info) + frame(3, "Nsome data") + frame(4, "TC")}, 1, "REPORT.TXT", "some data",
         ack(1) + ack(2) + ack(3) + ack(4), {}},
        {"overwrite refused: received into REPORT.TX~", "old"s, 0, {id_no},
         {frame(2, "Nnew") + frame(3, "TC")}, 1, "REPORT.TX~", "new", ack(1) + ack(2) + ack(3),
         {"File Exists! OK to Overwrite?"}},
        {"overwrite allowed", "old"s, 0, {id_yes}, {frame(2, "Nnew") + frame(3, "TC")}, 1, "REPORT.TXT", "new",
         ack(1) + ack(2) + ack(3), {"File Exists! OK to Overwrite?"}},
        {"overwrite question cancelled", "old"s, 0, {id_cancel}, {ack(2)}, 0, "REPORT.TXT", "old",
         frame(2, "FATransfer cancelled"), {"File Exists! OK to Overwrite?", "Transfer abort acknowledged"}},
        {"resume: the check, then the rest appended", "hello "s, 2, {id_yes},
         {"", ack(2) + frame(3, "Nworld") + frame(4, "TC")}, 1, "REPORT.TXT", "hello world",
         frame(2, "Tr6 " + crc_text("hello ")) + ack(3) + ack(4), {"File Exists! Attempt to Resume Download?"}},
        {"resume declined: the file is emptied", "hello "s, 2, {id_no}, {frame(2, "Nfresh") + frame(3, "TC")}, 1,
         "REPORT.TXT", "fresh", ack(1) + ack(2) + ack(3), {"File Exists! Attempt to Resume Download?"}},
        {"resume refused by the host: received anew", "hello "s, 2, {id_yes, id_yes},
         {"", ack(2) + frame(3, "Tf") + frame(4, "Nfresh") + frame(5, "TC")}, 1, "REPORT.TXT", "fresh",
         frame(2, "Tr6 " + crc_text("hello ")) + ack(3) + ack(4) + ack(5),
         {"File Exists! Attempt to Resume Download?", "Resume Failed! OK to Overwrite?"}},
        {"host failure packet", std::nullopt, 0, {}, {frame(2, "FXABC")}, 0, "REPORT.TXT", "", ack(1) + ack(2),
         {"B protocol Failure: BC"}},
        {"host failure packet after a resume request", "hello "s, 2, {id_yes},
         {"", ack(2) + frame(3, "FX-bad")}, 0, "REPORT.TXT", "hello ",
         frame(2, "Tr6 " + crc_text("hello ")) + ack(3), {"File Exists! Attempt to Resume Download?",
                                                          "Can not resume transfer: bad"}},
        {"unexpected packet type", std::nullopt, 0, {}, {frame(2, "Zzz") + ack(3)}, 0, "REPORT.TXT", "",
         ack(1) + ack(2) + frame(3, "FNUnexpected packet type"), {"Unexpected packet type"}},
        {"unacknowledged resume request", "hello "s, 2, {id_yes}, {}, 0, "REPORT.TXT", "hello ",
         frame(2, "Tr6 " + crc_text("hello ")) + "\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05\x05"
                                                  "\x05\x05\x05\x05\x05"s,
         {"File Exists! Attempt to Resume Download?", "Can not resume transfer"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        line().pb().hooks.transmit_error = [](const ProtocolBlock &) {};
        if (c.existing)
            write_file(dir / "REPORT.TXT", *c.existing);
        line().pb().download_resume = c.resume_level;
        for (int a : c.answers)
            headless::queue_box_answer(a);
        host(c.host);
        EXPECT_EQ(bplus_recv(at("REPORT.TXT").c_str(), &ib), c.result);
        EXPECT_EQ(read_file(dir / c.file), c.content);
        EXPECT_EQ(line().take_sent(), c.sent);
        EXPECT_EQ(box_texts(), c.boxes);
        if (c.existing && c.file != "REPORT.TXT") {
            EXPECT_EQ(read_file(dir / "REPORT.TXT"), *c.existing) << "the original is untouched";
        }
    }
}

TEST_F(Bplus, KeepingAFileNeverEmptiesAnother)
{
    write_file(dir / "REPORT.TXT", "old");
    write_file(dir / "REPORT.TX~", "older");
    headless::queue_box_answer(id_no);
    host({ack(2)});
    EXPECT_EQ(bplus_recv(at("REPORT.TXT").c_str(), &ib), 0);
    EXPECT_EQ(read_file(dir / "REPORT.TXT"), "old");
    EXPECT_EQ(read_file(dir / "REPORT.TX~"), "older");
    EXPECT_EQ(line().take_sent(), frame(2, "FCCannot create file "));
}

TEST_F(Bplus, FileInformationSetsTheTotal)
{
    // The total shows with the progress of the data after it.
    host({frame(2, "TIBX\0" "500"s) + frame(3, "Nx") + frame(4, "TC")});
    EXPECT_EQ(bplus_recv(at("A").c_str(), &ib), 1);
    EXPECT_EQ(bp_session.total, 500);
}

TEST_F(Bplus, AbortKeepsThePartReceived)
{
    host({frame(2, "Npart")});
    line().when_dry = [](ScriptedLine &l) {
        xfer_aborted = 1;
        l.stop = true;
    };
    EXPECT_EQ(bplus_recv(at("PART.DAT").c_str(), &ib), 0);
    EXPECT_EQ(line().take_sent(), ack(1) + ack(2) + frame(3, "FATransfer cancelled"));
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Transfer abort acknowledged"});
    EXPECT_EQ(read_file(dir / "PART.DAT"), "part");
}

TEST_F(Bplus, DiskWriteErrorIsReported)
{
    ib.write = [](int, const uint8_t *, int count) { return count - 1; };
    host({frame(2, "Ndata") + ack(3)});
    EXPECT_EQ(bplus_recv(at("FULL.DAT").c_str(), &ib), 0);
    EXPECT_EQ(line().take_sent(), ack(1) + ack(2) + frame(3, "FIDisk write error"));
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Disk write error"});
}

TEST_F(Bplus, Uploads)
{
    std::string big(1200, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    const struct {
        const char *name;
        std::optional<std::string> content;    // nullopt: no such file
        bool acknowledge;                      // the host acknowledges every packet
        std::deque<std::string> host;
        int result;
        std::string sent;
        std::vector<std::string> boxes;
    } cases[] = {
        {"three packets of at most 512 bytes, then TC", big, true, {}, 1,
         frame(2, "N" + big.substr(0, 512)) + frame(3, "N" + big.substr(512, 512)) + frame(4, "N" + big.substr(1024)) +
             frame(5, "TC"),
         {}},
        {"an empty file sends only TC", ""s, true, {}, 1, frame(2, "TC"), {}},
        {"a failure packet's text is shown", "abc"s, false, {"", frame(3, "FXABC")}, 0, frame(2, "Nabc") + ack(3),
         {"XABC"}},
        {"an empty failure packet", "abc"s, false, {"", frame(3, "F")}, 0, frame(2, "Nabc") + ack(3),
         {"Empty error packet from remote"}},
        // The failure packet first waits for our packet, with inquiries up to the error limit.
        {"another packet in answer", "abc"s, false, {"", frame(3, "Nhuh")}, 0,
         frame(2, "Nabc") + ack(3) + std::string(20, char(ENQ)) + frame(4, "FEUnexpected packet type") +
             std::string(20, char(ENQ)),
         {"Unexpected packet type"}},
        {"no such file", std::nullopt, false, {ack(2)}, 0, frame(2, "FMCannot access file "),
         {"Cannot access file " + (fs::temp_directory_path() / ("bplus_test_" + std::to_string(getpid())) /
                                   "UP.DAT").string()}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.content)
            write_file(dir / "UP.DAT", *c.content);
        host(c.host);
        if (c.acknowledge)
            line().when_dry = [next = 2](ScriptedLine &l) mutable { l.feed(ack(next++ % 10)); };
        EXPECT_EQ(bplus_send(at("UP.DAT").c_str(), &ib), c.result);
        EXPECT_EQ(line().take_sent(), c.sent);
        EXPECT_EQ(box_texts(), c.boxes);
    }
}

TEST_F(Bplus, SilentHostDuringUpload)
{
    write_file(dir / "UP.DAT", "abc");
    EXPECT_EQ(bplus_send(at("UP.DAT").c_str(), &ib), 0);
    EXPECT_EQ(line().transmit_errors, std::vector<int>(10, bp_read_failed));
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Remote is not responding"});
}

TEST(BplusFiles, TildeRule)
{
    const struct { const char *path, *renamed; } cases[] = {
        {"REPORT.TXT", "REPORT.TX~"},
        {"DATA.C", "DATA.C~"},
        {"README", "README~"},
        {"LONGNAME", "LONGNAME.~"},
        {"/down.d/REPORT.TXT", "/down.d/REPORT.TX~"},   // the directory's dot is not the extension
        {"/a.b/LONGNAME", "/a.b/LONGNAME.~"},
        {"/d/My-Long_File.name.tar.gz", "/d/My-Long_File.na~e.tar.gz"},   // the whole name, not an 8.3 cut
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        char path[bp_path_size];
        std::strcpy(path, c.path);
        bp_tilde_name(path);
        EXPECT_STREQ(path, c.renamed);
    }
}

TEST(BplusFiles, SpeedTable)
{
    const struct { int baud, interval; } cases[] = {{110, 5}, {300, 17}, {1200, 89}, {2400, 160}, {9600, 346},
                                                   {19200, 5}};
    for (const auto &c : cases)
        EXPECT_EQ(bp_speed_interval(c.baud), c.interval) << c.baud;
}

namespace {
std::vector<std::string> announced_in_dialog;
int fake_dialog(Window dlg, Msg m, uintptr_t, intptr_t)
{
    if (m == Msg::init_dialog)
        announced_in_dialog.push_back(std::string(bp_announced_name()) + (xfer_receiving ? " down" : " up"));
    if (m == Msg::command)
        end_dialog(dlg, 2);
    return 1;
}
constexpr DialogTemplate stand_in_250[] = {{250, "B-Plus", 100, 50, {}}};
}  // namespace

TEST_F(Bplus, HostCommand)
{
    if (!find_dialog_template(250))
        add_dialog_templates(stand_in_250);
    bp_dialog_proc = fake_dialog;
    const std::string long_name(70, 'n');
    const struct {
        const char *name;
        std::string host;                 // after the DLE 'B' reception consumed
        std::vector<std::string> dialogs, boxes;
        std::string sent;
    } cases[] = {
        {"unknown direction refused", frame(1, "TXBfile").substr(2) + ack(2), {}, {"Invalid transfer direction"},
         frame(2, "FNNot implemented")},
        {"unknown file type refused", frame(1, "TDQfile").substr(2) + ack(2), {}, {"Invalid transfer type"},
         frame(2, "FNNot implemented")},
        {"a 70-byte name is cut to 63", frame(1, "TDB" + long_name).substr(2), {long_name.substr(0, 63) + " down"},
         {}, ""},
        {"directory parts are dropped", frame(1, "TDB..\\..\\etc/passwd").substr(2), {"passwd down"}, {}, ""},
        {"a name of .. is refused", frame(1, "TDB..").substr(2) + ack(2), {}, {"Cannot create file "},
         frame(2, "FCCannot create file ")},
        {"an upload is acknowledged at once", frame(1, "TUBup.txt").substr(2), {"up.txt up"}, {}, ack(1)},
        {"a name in normal form is kept in lower case", frame(1, "TDBREADME.TXT").substr(2), {"readme.txt down"},
         {}, ""},
        {"any other name is kept as sent, however long", frame(1, "TDBMy-Long_File.name.tar.gz").substr(2),
         {"My-Long_File.name.tar.gz down"}, {}, ""},
        {"an unexpected packet", frame(1, "Q").substr(2) + ack(2), {}, {"Unexpected packet type"},
         frame(2, "FNUnexpected packet type")},
        {"a silent host", "", {}, {"Remote is not responding"}, std::string(10, char(NAK))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        line().pb().sequence = 0;
        line().pb().hooks.receive_error = [](const ProtocolBlock &) {};
        announced_in_dialog.clear();
        host({c.host});
        bp_host_command(1, &ib);
        EXPECT_EQ(announced_in_dialog, c.dialogs);
        EXPECT_EQ(box_texts(), c.boxes);
        EXPECT_EQ(line().take_sent(), c.sent);
    }
}

TEST_F(Bplus, HostCommandNegotiatesThenTransfers)
{
    if (!find_dialog_template(250))
        add_dialog_templates(stand_in_250);
    bp_dialog_proc = fake_dialog;
    announced_in_dialog.clear();
    line().pb().sequence = 0;
    host({frame(1, "+\x01\x01\x04\x01"s).substr(2), ack(2) + frame(3, "TDBx.dat", 1)});
    bp_host_command(1, &ib);
    EXPECT_EQ(announced_in_dialog, std::vector<std::string>{"x.dat down"});
    EXPECT_EQ(line().pb().check_method, 0) << "the block is reset after the transfer";
    EXPECT_EQ(line().pb().buffer_size, 513);
}
