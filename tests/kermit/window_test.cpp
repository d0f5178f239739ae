// Kermit with packets in flight against a scripted far end: sliding windows both ways (the
// window's table, out-of-order answers and packets, NAKs, time-outs, numbers past 63, the retry
// limit) and streaming.
#include "tests/kermit/scripted_line.h"

using namespace kermit_test;

namespace {

// Windows of 4, 8 and 31 packets, short packets (82 characters of data each).
constexpr const char *far_window4 = "~* @-#Y3~$$";
constexpr const char *far_window8 = "~* @-#Y3~$(";
constexpr const char *far_window31 = "~* @-#Y3~$?";
// Streaming offered (WHATAMI after the checkpoint fields), long packets of 1024.
constexpr const char *far_streaming = "~* @-#Y3~\" *j0___H";

constexpr int field = 82;

// A file without runs, so that every data packet carries `field` bytes.
std::string packets_of_data(int packets)
{
    std::string s;
    for (int i = 0; i < packets * field; ++i)
        s += char('a' + i % 23);
    return s;
}

// "Y5": a packet's type and number, as the far end's script and the engine's packets name it.
std::string token(char type, int seq)
{
    std::string s(1, type);
    s += std::to_string(seq % 64);
    return s;
}

std::string seqs(char type, int from, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i) {
        if (!s.empty())
            s += ' ';
        s += token(type, from + i);
    }
    return s;
}

// The engine's packets without their data: "S0 F1 D2 ...".
std::string types_and_numbers(const std::vector<std::string> &packets)
{
    std::string s;
    for (const auto &p : packets) {
        if (!s.empty())
            s += ' ';
        s += p.substr(0, p.find(':'));
    }
    return s;
}

}  // namespace

TEST_F(KermitSession, SendingWithAWindow)
{
    const struct {
        const char *name;
        const char *far_params;
        int packets;                       // of data in the file
        std::vector<std::string> replies;
        std::string sent;
        int result;
    } cases[] = {
        {"out-of-order acknowledgements: the window slides at its lowest packet", far_window4, 5,
         {"I0", "Y1", "", "Y3", "Y2", "Y4", "", "Y6|Y5", "Y7", "Y8"},
         "S0 F1 D2 D3 D4 D5 D6 D5 Z7 B8", 1},
        {"a NAK inside the window resends that packet", far_window4, 2,
         {"I0", "Y1", "N2", "", "Y2|Y3", "Y4", "Y5"}, "S0 F1 D2 D2 D3 Z4 B5", 1},
        {"a NAK of the next packet does not acknowledge this one", far_window4, 1,
         {"I0", "Y1", "N3", "Y2", "Y3", "Y4"}, "S0 F1 D2 D2 Z3 B4", 1},
        {"a time-out resends the oldest packet only", far_window4, 3,
         {"I0", "Y1", "", "Y3", "Y4", "Y2", "Y5", "Y6"}, "S0 F1 D2 D3 D4 D2 Z5 B6", 1},
        {"a late answer to the window is passed over at the end of file", far_window4, 1,
         {"I0", "Y1", "Y2|Y2", "Y3", "Y4"}, "S0 F1 D2 Z3 B4", 1},
        {"a remote error ends it", far_window8, 3, {"I0", "Y1", "", "E3:full"},
         "S0 F1 D2 D3 E2 E2", 0},
        {"the window is no wider than the far end's", far_window4, 6,
         {"I0", "Y1", "", "", "", "", "Y2|Y3|Y4|Y5", "", "Y6|Y7", "Y8", "Y9"},
         "S0 F1 D2 D3 D4 D5 D2 D6 D7 Z8 B9", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        put("w.bin", packets_of_data(c.packets));
        ScriptedLine line(c.far_params, c.replies, false);
        const std::string spec = (dir / "w.bin").string();
        EXPECT_EQ(kermit_in_dialog(line, no_window, kermit_send_binary, nullptr, spec.c_str(), true), c.result);
        EXPECT_EQ(types_and_numbers(line.engine_packets), c.sent);
    }
}

TEST_F(KermitSession, SendingWindowRetryLimitIsAboveTheWindowSize)
{
    const struct { const char *far_params; int window; int resends; } cases[] = {
        {far_window4, 4, 10},
        {far_window8, 8, 13},
        {far_window31, 31, 36},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window);
        put("w.bin", packets_of_data(1));
        ScriptedLine line(c.far_params, {"I0", "Y1"}, false);
        const std::string spec = (dir / "w.bin").string();
        EXPECT_EQ(kermit_in_dialog(line, no_window, kermit_send_binary, nullptr, spec.c_str(), true), 0);
        std::string expected = "S0 F1 D2 ";
        for (int i = 0; i < c.resends; ++i)
            expected += "D2 ";
        expected += "E2";
        EXPECT_EQ(types_and_numbers(line.engine_packets), expected);
    }
}

// 100 packets in a window of 31, each acknowledged as it goes: numbers run past 63 and every byte
// leaves once, in order.
TEST_F(KermitSession, SendingWindowNumbersWrapPast63)
{
    const std::string content = packets_of_data(100);
    put("w.bin", content);
    std::vector<std::string> replies = {"I0", "Y1"};
    for (int i = 0; i < 100; ++i)
        replies.push_back(token('Y', 2 + i));
    replies.push_back("Y38");
    replies.push_back("Y39");
    ScriptedLine line(far_window31, replies, false);
    const std::string spec = (dir / "w.bin").string();
    EXPECT_EQ(kermit_in_dialog(line, no_window, kermit_send_binary, nullptr, spec.c_str(), true), 1);
    EXPECT_EQ(types_and_numbers(line.engine_packets), "S0 F1 " + seqs('D', 2, 100) + " Z38 B39");
    std::string sent;
    for (const auto &p : line.engine_packets)
        if (p[0] == 'D')
            sent += p.substr(p.find(':') + 1);
    EXPECT_EQ(sent, content);
}

TEST_F(KermitSession, ReceivingWithAWindow)
{
    const struct {
        const char *name;
        const char *far_params;
        std::vector<std::string> far;
        std::string answers;
        int result;
        std::string file;
    } cases[] = {
        {"stored out-of-order packets are written in order; a NAK of the lowest missing", far_window8,
         {"S0", "F1:w.bin", "D3:cd|D4:ef", "", "", "D2:ab", "Z5", "B6"},
         "Y0 Y1 Y3 N2 Y4 Y2 Y5 Y6", 1, "abcdef"},
        {"a repeat from the previous window is acknowledged again, not rewritten", far_window8,
         {"S0", "F1:w.bin", "D2:ab", "D2:ab", "D3:cd", "Z4", "B5"}, "Y0 Y1 Y2 Y2 Y3 Y4 Y5", 1, "abcd"},
        {"silence: a NAK of the lowest missing packet", far_window8,
         {"S0", "F1:w.bin", "D2:ab", "", "D3:cd", "Z4", "B5"}, "Y0 Y1 Y2 N3 Y3 Y4 Y5", 1, "abcd"},
        {"a damaged packet: a NAK of the lowest missing, never of a later one", far_window8,
         {"S0", "F1:w.bin", "D2:ab|!D3:cd", "", "D3:cd", "Z4", "B5"}, "Y0 Y1 Y2 N3 Y3 Y4 Y5", 1, "abcd"},
        {"only one NAK while the gap stays open", far_window8,
         {"S0", "F1:w.bin", "D3:cd", "D4:ef", "", "D5:gh", "D2:ab", "Z6", "B7"},
         "Y0 Y1 Y3 N2 Y4 Y5 Y2 Y6 Y7", 1, "abcdefgh"},
        {"a packet beyond the window ends the transfer", far_window4,
         {"S0", "F1:w.bin", "D7:zz"}, "Y0 Y1 E2:Aborted", 0, ""},
        {"a late repeat after the end of file is answered", far_window4,
         {"S0", "F1:w.bin", "D2:ab", "Z3", "D2:ab", "B4"}, "Y0 Y1 Y2 Y3 Y2 Y4", 1, "ab"},
        {"a far end without windows gets stop-and-wait", far_crc,
         {"S0", "F1:w.bin", "D2:ab", "D3:cd", "Z4", "B5"}, "Y0 Y1 Y2 Y3 Y4 Y5", 1, "abcd"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "w.bin");
        ScriptedLine line(c.far_params, c.far, true);
        EXPECT_EQ(kermit_in_dialog(line, no_window, kermit_receive_binary, dir.string().c_str(), nullptr, false), c.result);
        EXPECT_EQ(joined(line.engine_packets), c.answers);
        EXPECT_EQ(file_text(dir / "w.bin"), c.file);
    }
}

// A window of 31 over 100 packets, with two packets swapped across the wrap from 63 to 0.
TEST_F(KermitSession, ReceivingWindowNumbersWrapPast63)
{
    std::vector<std::string> far = {"S0", "F1:w.bin"};
    std::string expected, answers = "Y0 Y1";
    std::vector<int> order;
    for (int i = 0; i < 100; ++i)
        order.push_back(2 + i);
    std::swap(order[61], order[62]);                // 63 and 64 (number 0) change places
    for (int n : order) {
        far.push_back(token('D', n) + ":" + std::to_string(n) + ",");
        answers += " " + token('Y', n);
        if (n == 64)
            answers += " N63";
        if (n == 64)
            far.push_back("");                      // the NAK's turn
    }
    for (int i = 0; i < 100; ++i)
        expected += std::to_string(2 + i) + ",";
    far.push_back("Z38");
    far.push_back("B39");
    answers += " Y38 Y39";
    ScriptedLine line(far_window31, far, true);
    EXPECT_EQ(kermit_in_dialog(line, no_window, kermit_receive_binary, dir.string().c_str(), nullptr, false), 1);
    EXPECT_EQ(joined(line.engine_packets), answers);
    EXPECT_EQ(file_text(dir / "w.bin"), expected);
}

TEST_F(KermitSession, WindowNegotiation)
{
    const struct {
        const char *name;
        int ours;
        const char *far_params;
        char window_answered;            // WINDO of our answer; ' ' none
        bool windows_bit;
    } cases[] = {
        {"the smaller window: ours", 4, far_window8, '$', true},
        {"the smaller window: the far end's", 31, far_window8, '(', true},
        {"a far end without the capability: stop-and-wait", 31, far_crc, ' ', false},
        {"we offer none: none announced", 1, far_window8, ' ', false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        kermit_window = c.ours;
        ScriptedLine line(c.far_params, {"S0", "B1"}, true);
        EXPECT_EQ(kermit_in_dialog(line, no_window, kermit_receive_binary, dir.string().c_str(), nullptr, false), 1);
        ASSERT_GE(line.engine_params.size(), 11u);
        EXPECT_EQ((unchar(line.engine_params[9]) & capas_windows) != 0, c.windows_bit);
        EXPECT_EQ(line.engine_params[10], c.window_answered);
    }
}

TEST_F(KermitSession, Streaming)
{
    const struct {
        const char *name;
        int16_t kstream;
        std::vector<std::string> far;
        std::string answers;
        int result;
        std::string file;
    } cases[] = {
        {"only S, F, Z and B are acknowledged", kstream_on,
         {"S0", "F1:s.bin", "D2:ab|D3:cd|D4:ef|Z5", "B6"}, "Y0 Y1 Y5 Y6", 1, "abcdef"},
        {"a lost packet ends the transfer with an E packet", kstream_on,
         {"S0", "F1:s.bin", "D2:ab|D4:ef"}, "Y0 Y1 E3:Packet Lost While Streaming E3:Aborted", 0, "ab"},
        {"a damaged packet too", kstream_on,
         {"S0", "F1:s.bin", "D2:ab|!D3:cd"}, "Y0 Y1 E3:Damaged Packet While Streaming E3:Aborted", 0, "ab"},
        {"not offered: never accepted, every packet acknowledged", kstream_off,
         {"S0", "F1:s.bin", "D2:ab", "D3:cd", "Z4", "B5"}, "Y0 Y1 Y2 Y3 Y4 Y5", 1, "abcd"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        settings.kstream = c.kstream;
        fs::remove(dir / "s.bin");
        ScriptedLine line(far_streaming, c.far, true);
        EXPECT_EQ(kermit_in_dialog(line, no_window, kermit_receive_binary, dir.string().c_str(), nullptr, false), c.result);
        EXPECT_EQ(joined(line.engine_packets), c.answers);
        EXPECT_EQ(file_text(dir / "s.bin"), c.file);
        EXPECT_EQ(line.engine_params.size(), size_t(c.kstream == kstream_on ? own_params_streaming_size : own_params_size));
    }
}

TEST_F(KermitSession, StreamingIsOfferedByPolicy)
{
    const struct { int16_t kstream; bool network; bool offered; } cases[] = {
        {kstream_auto, true, true}, {kstream_auto, false, false},
        {kstream_on, false, true}, {kstream_off, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "kstream " << c.kstream << " network " << c.network);
        settings.kstream = c.kstream;
        ScriptedLine line(far_streaming, {"S0", "B1"}, true);
        line.network = c.network;
        EXPECT_EQ(kermit_in_dialog(line, no_window, kermit_receive_binary, dir.string().c_str(), nullptr, false), 1);
        EXPECT_EQ(line.engine_params.size(), size_t(c.offered ? own_params_streaming_size : own_params_size));
    }
}

TEST_F(KermitSession, StreamingSender)
{
    const struct { const char *name; std::vector<std::string> replies; std::string sent; int result; } cases[] = {
        {"data packets go out unacknowledged", {"I0", "Y1", "", "", "", "Y5", "Y6"}, "S0 F1 D2 D3 D4 Z5 B6", 1},
        {"a NAK ends it with an E packet", {"I0", "Y1", "", "N3"}, "S0 F1 D2 D3 E4 E4", 0},
    };
    settings.kstream = kstream_on;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        put("s.bin", packets_of_data(3));
        ScriptedLine line("~* @-#Y3~    0___H", c.replies, false);   // streaming, short packets
        const std::string spec = (dir / "s.bin").string();
        EXPECT_EQ(kermit_in_dialog(line, no_window, kermit_send_binary, nullptr, spec.c_str(), true), c.result);
        EXPECT_EQ(types_and_numbers(line.engine_packets), c.sent);
    }
}

// A stream never waits for an answer: the abort must still stop it at the next packet.
TEST_F(KermitSession, StreamingSenderStopsAtAnAbort)
{
    settings.kstream = kstream_on;
    put("s.bin", packets_of_data(50));
    ScriptedLine line("~* @-#Y3~    0___H", {"I0", "Y1"}, false);
    line.abort_after = 5;
    const std::string spec = (dir / "s.bin").string();
    EXPECT_EQ(kermit_in_dialog(line, no_window, kermit_send_binary, nullptr, spec.c_str(), true), -1);
    EXPECT_EQ(types_and_numbers(line.engine_packets), "S0 F1 D2 D3 D4 E5");
}
