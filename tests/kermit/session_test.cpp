// Kermit send and receive machines against a scripted far end: which packets go out, what is
// written, how errors, repeats, silence and aborts end.
#include "tests/kermit/scripted_line.h"
#include "tests/support/recording_report.h"
#include "transfer/dialog_ids.h"

using namespace kermit_test;

TEST_F(KermitSession, Sending)
{
    const struct {
        const char *name;
        const char *far_params;
        std::vector<std::string> replies;
        std::string sent;
        int result;
        int command = kermit_send_text;
    } cases[] = {
        {"one file, CRC agreed", far_crc, {"I0", "Y1", "Y2", "Y3", "Y4"},
         "S0 F1:a.txt D2:hi\r\nthere Z3 B4", 1},
        {"then a finish, as a new transaction", far_crc, {"I0", "Y1", "Y2", "Y3", "Y4", "Y0"},
         "S0 F1:a.txt D2:hi\r\nthere Z3 B4 G0:F", 1, kermit_send_text | kermit_then_finish},
        {"the receiver knows only type 1", far_type1, {"I0", "Y1", "Y2", "Y3", "Y4"},
         "S0 F1:a.txt D2:hi\r\nthere Z3 B4", 1},
        {"silence and NAKs resend, a NAK of the next packet acknowledges", far_crc,
         {"", "I0", "N1", "Y1", "", "!Y2", "N3", "Y3", "Y4"},
         "S0 S0 F1:a.txt F1:a.txt D2:hi\r\nthere D2:hi\r\nthere D2:hi\r\nthere Z3 B4", 1},
        {"an acknowledgement of another packet is ignored", far_crc, {"I0", "Y0", "Y1", "Y2", "Y3", "Y4"},
         "S0 F1:a.txt F1:a.txt D2:hi\r\nthere Z3 B4", 1},
        {"a remote error ends the transfer", far_crc, {"I0", "E1:disk full"},
         "S0 F1:a.txt E1:disk full E1:Aborted", 0},
        {"an unexpected packet type ends it", far_crc, {"I0", "Y1", "D2:what"},
         "S0 F1:a.txt D2:hi\r\nthere E2:Aborted", 0},
        {"more than ten tries give up", far_crc, {"I0"},
         "S0 F1:a.txt F1:a.txt F1:a.txt F1:a.txt F1:a.txt F1:a.txt F1:a.txt F1:a.txt F1:a.txt F1:a.txt F1:a.txt E1:Aborted",
         0},
    };
    put("a.txt", "hi\r\nthere");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLine line(c.far_params, c.replies, false);
        const std::string spec = (dir / "a.txt").string();
        EXPECT_EQ(kermit_in_dialog(line, no_window, c.command, nullptr, spec.c_str(), true), c.result);
        EXPECT_EQ(joined(line.engine_packets), c.sent);
    }
}

TEST_F(KermitSession, AnEmptyFileIsAHeaderAndAnEndOfFile)
{
    put("empty.txt", "");
    ScriptedLine line(far_crc, {"I0", "Y1", "Y2", "Y3"}, false);
    const std::string spec = (dir / "empty.txt").string();
    EXPECT_EQ(kermit_in_dialog(line, no_window, kermit_send_binary, nullptr, spec.c_str(), true), 1);
    EXPECT_EQ(joined(line.engine_packets), "S0 F1:empty.txt Z2 B3");
}

TEST_F(KermitSession, SendInitAsksForCrcAndTheAnswerEchoesTheSendersChoice)
{
    put("a.bin", "x");
    ScriptedLine sender_side(far_type1, {"I0", "Y1", "Y2", "Y3", "Y4"}, false);
    const std::string spec = (dir / "a.bin").string();
    EXPECT_EQ(kermit_in_dialog(sender_side, no_window, kermit_send_binary, nullptr, spec.c_str(), true), 1);
    EXPECT_EQ(sender_side.engine_params.substr(7, 1), "3");

    for (const char *far : {far_type1, far_crc}) {
        ScriptedLine receiver_side(far, {"S0", "B1"}, true);
        EXPECT_EQ(kermit_in_dialog(receiver_side, no_window, kermit_receive_binary, dir.string().c_str(), nullptr, false), 1);
        EXPECT_EQ(receiver_side.engine_params[7], far[7]);
    }
}

TEST_F(KermitSession, WildcardBatchIsOneSendInitAndOneBreak)
{
    put("one.txt", "1");
    put("two.txt", "22");
    put("three.txt", "333");
    put("other.dat", "no");
    std::vector<std::string> replies = {"I0"};
    for (int seq = 1; seq <= 10; ++seq)
        replies.push_back("Y" + std::to_string(seq));
    ScriptedLine line(far_crc, replies, false);
    const std::string spec = (dir / "*.txt").string();
    EXPECT_EQ(kermit_in_dialog(line, no_window, kermit_send_binary, nullptr, spec.c_str(), true), 1);
    std::string types;
    for (const auto &p : line.engine_packets)
        types += p[0];
    EXPECT_EQ(types, "SFDZFDZFDZB");
}

TEST_F(KermitSession, SendingFailures)
{
    put("empty.txt", "");
    const struct { const char *name; int command; std::string spec; bool typed; std::string sent; const char *box; } cases[] = {
        {"no file matches", kermit_send_binary, "none*.txt", true, "", "No Files Found Matching '%s'"},
        {"no list file", kermit_send_binary, "missing.lst", false, "", "Unable to process '%s'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        headless::reset();
        ScriptedLine line(far_crc, {"I0", "Y1"}, false);
        const std::string spec = (dir / c.spec).string();
        const Window dlg = c.box ? Window(1) : no_window;
        EXPECT_EQ(kermit_in_dialog(line, dlg, c.command, nullptr, spec.c_str(), c.typed), 0);
        EXPECT_EQ(joined(line.engine_packets), c.sent);
        if (c.box) {
            char text[300];
            std::snprintf(text, sizeof text, c.box, spec.c_str());
            ASSERT_FALSE(headless::message_boxes().empty());
            EXPECT_EQ(headless::message_boxes().back().text, text);
            EXPECT_EQ(headless::message_boxes().back().title, "Kermit");
        }
    }
}

TEST_F(KermitSession, Receiving)
{
    const struct {
        const char *name;
        const char *far_params;
        int command;
        std::vector<std::string> far;
        std::string answers;
        int result;
        std::string file;           // content of a.txt, "-" when it must not exist
    } cases[] = {
        {"a text file's CR LF arrive as LF", far_crc, kermit_receive_text,
         {"S0", "F1:a.txt", "D2:one\r\ntwo\r", "D3:\nthree\rfour", "Z4", "B5"}, "Y0 Y1 Y2 Y3 Y4 Y5", 1,
         "one\ntwo\nthree\rfour"},
        {"binary keeps the bytes", far_type1, kermit_receive_binary,
         {"S0", "F1:a.txt", "D2:one\r\ntwo\n", "Z3", "B4"}, "Y0 Y1 Y2 Y3 Y4", 1, "one\r\ntwo\n"},
        {"a repeated data packet is acknowledged again and written once", far_crc, kermit_receive_binary,
         {"S0", "F1:a.txt", "D2:ab", "D2:ab", "D3:cd", "Z4", "B5"}, "Y0 Y1 Y2 Y2 Y3 Y4 Y5", 1, "abcd"},
        {"repeated Send-Init and file header are answered again", far_crc, kermit_receive_binary,
         {"S0", "S0", "F1:a.txt", "F1:a.txt", "D2:x", "Z3", "Z3", "B4"}, "Y0 Y0 Y1 Y1 Y2 Y3 Y3 Y4", 1, "x"},
        {"bad packets and silence are answered with N", far_crc, kermit_receive_binary,
         {"!S0", "S0", "", "!F1:a.txt", "F1:a.txt", "!D2:x", "D2:x", "Z3", "B4"},
         "N0 Y0 N1 N1 Y1 N2 Y2 Y3 Y4", 1, "x"},
        {"a remote error ends with its text sent back", far_crc, kermit_receive_binary,
         {"S0", "F1:a.txt", "E2:cancelled"}, "Y0 Y1 E2:cancelled E2:Aborted", 0, ""},
        {"a file the sender gives up is not kept", far_crc, kermit_receive_binary,
         {"S0", "F1:a.txt", "D2:part", "Z3:D", "B4"}, "Y0 Y1 Y2 Y3 Y4", 1, "-"},
        {"a packet from further back ends the transfer", far_crc, kermit_receive_binary,
         {"S0", "F1:a.txt", "D2:x", "D0:y"}, "Y0 Y1 Y2 E3:Aborted", 0, "x"},
        {"an unexpected type ends it", far_crc, kermit_receive_binary,
         {"S0", "D1:x"}, "Y0 E1:Aborted", 0, "-"},
        {"a file header with the wrong number ends it", far_crc, kermit_receive_binary,
         {"S0", "F5:a.txt"}, "Y0 E1:Aborted", 0, "-"},
        {"eleven silent waits give up", far_crc, kermit_receive_binary,
         {"S0"}, "Y0 N1 N1 N1 N1 N1 N1 N1 N1 N1 N1 N1 E1:Aborted", 0, "-"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "a.txt");
        ScriptedLine line(c.far_params, c.far, true);
        EXPECT_EQ(kermit_in_dialog(line, no_window, c.command, dir.string().c_str(), nullptr, false), c.result);
        EXPECT_EQ(joined(line.engine_packets), c.answers);
        if (c.file == "-")
            EXPECT_FALSE(fs::exists(dir / "a.txt"));
        else
            EXPECT_EQ(file_text(dir / "a.txt"), c.file);
    }
}

TEST_F(KermitSession, ReceivedNames)
{
    const struct { const char *name; std::vector<std::string> existing; std::string announced, created; } cases[] = {
        {"directories are cut away", {}, "../../etc/passwd", "passwd"},
        {"backslash directories too", {}, "C:\\dos\\REPORT.TXT", "report.txt"},
        {"the upper-case normal form is stored in lower case", {}, "AVERYLONGNAME.TEXT", "averylongname.text"},
        {"any other name keeps its case and length", {}, "My-Long_File.name.tar.gz", "My-Long_File.name.tar.gz"},
        {"an existing name changes before the first dot", {"data.tar.gz", "dat0.tar.gz"}, "DATA.TAR.GZ",
         "dat1.tar.gz"},
        {"without a dot the last character changes", {"ReadMe"}, "ReadMe", "ReadM0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir / "sub");
        for (const auto &e : c.existing)
            put(e, "old");
        ScriptedLine line(far_crc, {"S0", "F1:" + c.announced, "D2:new", "Z3", "B4"}, true);
        const std::string sub = (dir / "sub").string();
        // The receive directory is dir; "sub" only shows that nothing lands elsewhere.
        EXPECT_EQ(kermit_in_dialog(line, no_window, kermit_receive_binary, dir.string().c_str(), nullptr, false), 1);
        EXPECT_EQ(file_text(dir / c.created), "new");
        EXPECT_TRUE(fs::is_empty(sub));
        for (const auto &e : c.existing)
            EXPECT_EQ(file_text(dir / e), "old");
    }
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "passwd"));
}

TEST_F(KermitSession, AFileIsRefusedWhenEveryChangedNameExists)
{
    put("x", "old");
    for (int code = '0'; code <= 255; ++code)
        put(std::string(1, char(code)), "old");
    ScriptedLine line(far_crc, {"S0", "F1:x", "D2:new", "Z3", "B4"}, true);
    EXPECT_EQ(kermit_in_dialog(line, no_window, kermit_receive_binary, dir.string().c_str(), nullptr, false), 0);
    EXPECT_EQ(joined(line.engine_packets), "Y0 E1:Unable to Open 'x' E1:Aborted");
    for (const auto &entry : fs::directory_iterator(dir))
        EXPECT_EQ(file_text(entry.path()), "old");
}

TEST_F(KermitSession, UnusableNamesAreRefused)
{
    for (const char *announced : {"..", ".", "dir/"}) {
        SCOPED_TRACE(announced);
        ScriptedLine line(far_crc, {"S0", std::string("F1:") + announced}, true);
        EXPECT_EQ(kermit_in_dialog(line, no_window, kermit_receive_binary, dir.string().c_str(), nullptr, false), 0);
        EXPECT_EQ(joined(line.engine_packets), std::string("Y0 E1:Unable to Open '") + announced + "' E1:Aborted");
        EXPECT_TRUE(fs::is_empty(dir));
    }
}

TEST_F(KermitSession, GetAndFinish)
{
    const struct { const char *name; int command; std::vector<std::string> far; std::string sent; int result; } cases[] = {
        {"get then finish", kermit_get_binary | kermit_then_finish,
         {"S0", "F1:a.txt", "D2:x", "Z3", "B4", "Y0"}, "R0:a.txt Y0 Y1 Y2 Y3 Y4 G0:F", 1},
        {"get without finish", kermit_get_binary, {"S0", "F1:a.txt", "D2:x", "Z3", "B4"}, "R0:a.txt Y0 Y1 Y2 Y3 Y4", 1},
        {"finish acknowledged", kermit_finish, {"Y0"}, "G0:F", 1},
        {"finish answered with an error", kermit_finish, {"E0:no"}, "G0:F", 0},
        {"finish unanswered: no retry", kermit_finish, {}, "G0:F", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLine line(far_crc, c.far, false);
        EXPECT_EQ(kermit_in_dialog(line, no_window, c.command, dir.string().c_str(), "a.txt", false), c.result);
        EXPECT_EQ(joined(line.engine_packets), c.sent);
    }
}

TEST_F(KermitSession, Aborts)
{
    const struct { const char *name; int value; std::string last_sent; bool box; } cases[] = {
        {"the user aborts", 1, "E2:Aborted by User", false},
        {"the carrier drops", -1, "D2:", true},
    };
    put("a.bin", std::string(5000, 'q') + "tail");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        headless::reset();
        std::vector<std::string> replies = {"I0", "Y1", ""};
        ScriptedLine line(far_crc, replies, false);
        line.abort_after = 3;
        line.abort_value = c.value;
        const std::string spec = (dir / "a.bin").string();
        EXPECT_EQ(kermit_in_dialog(line, no_window, kermit_send_binary, nullptr, spec.c_str(), true), -1);
        EXPECT_EQ(line.engine_packets.back().substr(0, c.last_sent.size()), c.last_sent);
        EXPECT_EQ(!headless::message_boxes().empty(), c.box);
        if (c.box) {
            EXPECT_EQ(headless::message_boxes().back().text, "Carrier Lost!");
            EXPECT_EQ(headless::message_boxes().back().title, "Kermit");
            EXPECT_EQ(headless::message_boxes().back().style & mb_icon_stop, unsigned(mb_icon_stop));
        }
    }
}

TEST_F(KermitSession, ReceiveAbortKeepsThePartialFile)
{
    ScriptedLine line(far_crc, {"S0", "F1:a.txt", "D2:part", ""}, true);
    line.abort_after = 3;
    EXPECT_EQ(kermit_in_dialog(line, no_window, kermit_receive_binary, dir.string().c_str(), nullptr, false), -1);
    EXPECT_EQ(file_text(dir / "a.txt"), "part");
    EXPECT_EQ(line.engine_packets.back(), "E3:Aborted by User");
}

namespace {
int idle_dialog(Window, Msg, uintptr_t, intptr_t) { return 0; }
}  // namespace

TEST_F(KermitSession, DialogShowsProgressAndMessages)
{
    put("b.bin", std::string(3000, 'x') + std::string(3000, 'y'));
    Window dlg = create_dialog(210, no_window, idle_dialog);
    show_window(dlg, Show::normal);
    std::vector<std::string> messages;
    headless::on_control_text([&](Window, int id, const std::string &text) {
        if (id == id_message)
            messages.push_back(text);
    });
    std::vector<std::string> replies = {"I0"};
    for (int seq = 1; seq < 64; ++seq)
        replies.push_back("Y" + std::to_string(seq));
    ScriptedLine line("~* @-#Y3~\"", replies, false);  // no long packets: several data packets
    const std::string spec = (dir / "b.bin").string();
    EXPECT_EQ(kermit_in_dialog(line, dlg, kermit_send_binary, nullptr, spec.c_str(), true), 1);
    EXPECT_EQ(dlg_item_text(dlg, id_file_name), spec);
    EXPECT_EQ(dlg_item_text(dlg, id_byte_count), "6000");

    messages.clear();
    ScriptedLine failing(far_crc, {"S0", "F1:c.txt", "E2:no space"}, true);
    EXPECT_EQ(kermit_in_dialog(failing, dlg, kermit_receive_binary, dir.string().c_str(), nullptr, false), 0);
    EXPECT_EQ(dlg_item_text(dlg, id_file_name), (dir / "c.txt").string());
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], "no space");     // the far end's text, then ours
    EXPECT_EQ(messages.back(), "Aborted");
    destroy_window(dlg);
}

// What the engine tells its user goes to the report it is given, whatever shows it.
TEST_F(KermitSession, TellsItsReport)
{
    put("a.txt", "hi\r\nthere");
    const std::string spec = (dir / "a.txt").string();
    const std::string received = (dir / "b.txt").string();
    const struct {
        const char *name;
        std::vector<std::string> far;
        bool far_speaks_first;
        int abort_value;                 // raised after the third packet; 0 none
        int command;
        std::vector<std::string> events;
    } cases[] = {
        {"a file sent: its size, then the bytes taken", {"I0", "Y1", "Y2", "Y3", "Y4"}, false, 0,
         kermit_send_text, {"start " + spec + " 9", "progress 9/9"}},
        {"a file received: no size, the bytes written", {"S0", "F1:b.txt", "D2:abc", "Z3", "B4"}, true, 0,
         kermit_receive_binary, {"start " + received + " -1", "progress 3/0"}},
        {"a remote error on the message line", {"I0", "E1:disk full"}, false, 0,
         kermit_send_text, {"start " + spec + " 9", "message disk full", "message Aborted"}},
        {"carrier loss as a stop notice", {"I0", "Y1", "Y2"}, false, -1,
         kermit_send_text, {"start " + spec + " 9", "stop Kermit: Carrier Lost!"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLine line(far_crc, c.far, c.far_speaks_first);
        if (c.abort_value) {
            line.abort_after = 3;
            line.abort_value = c.abort_value;
        }
        transfer_test::RecordingReport report;
        const bool sending = c.command == kermit_send_text;
        run_kermit(line, report, no_window, c.command, sending ? nullptr : dir.string().c_str(),
                   sending ? spec.c_str() : nullptr, true);
        std::vector<std::string> events;   // progress is told per packet: only the last counts here
        for (const auto &e : report.events)
            if (e.rfind("progress", 0) != 0 || events.empty() || events.back().rfind("progress", 0) != 0)
                events.push_back(e);
            else
                events.back() = e;
        EXPECT_EQ(joined(events), joined(c.events));
    }
}
