// Kermit send and receive machines against a scripted far end: which packets go out, what is
// written, how errors, repeats, silence and aborts end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "config/settings.h"
#include "platform/headless/headless.h"
#include "transfer/kermit/kermit.h"
#include "transfer/kermit/session.h"

using namespace kermit;
namespace fs = std::filesystem;

namespace {

// The far end speaks in tokens, one after each packet of the engine:
//   "S0"  Send-Init with the row's parameters      "I0"  Y with the row's parameters
//   "F1:name", "D2:data", "Z3", "B4", "Y5", "N6", "E7:text", "R0:name"   packets (data encoded)
//   "!..." the same packet with a broken check      ""    silence
class ScriptedLine : public Line {
public:
    ScriptedLine(std::string far_params, std::vector<std::string> script, bool far_speaks_first)
        : params_(std::move(far_params)), script_(std::move(script))
    {
        read_params(far_, reinterpret_cast<const uint8_t *>(params_.data()), int(params_.size()));
        far_.check_in_use = far_.check_wanted;
        far_.binary = true;
        if (far_speaks_first)
            say_next();
    }

    std::vector<std::string> engine_packets;     // "S0", "F1:name", "D2:<decoded>" ...
    std::string engine_params;                   // data of the engine's last S or parameter Y
    int abort_after = -1;                        // engine packets before the flag is raised
    int abort_value = 1;

    void write(const uint8_t *bytes, int n) override
    {
        for (int i = 0; i < n; ++i) {
            if (collector_.feed(bytes[i], CR) != PacketCollector::Fed::packet)
                continue;
            engine_packets.push_back(describe(collector_.body(), collector_.size()));
            say_next();
        }
    }
    int read(uint8_t *into, int n) override
    {
        const int k = std::min(n, int(incoming_.size()));
        std::copy_n(incoming_.begin(), k, into);
        incoming_.erase(0, size_t(k));
        return k;
    }
    void pump() override { clock_ += 100; }
    int aborted() const override
    {
        return abort_after >= 0 && int(engine_packets.size()) >= abort_after ? abort_value : 0;
    }
    uint32_t now_ms() const override { return clock_; }
    void flush_input() override { incoming_.clear(); }
    void wait_quarters(int n) override { clock_ += uint32_t(250 * n); }

private:
    void say_next()
    {
        if (next_ < script_.size())
            incoming_ += packet(script_[next_++]);
    }

    std::string packet(std::string token)
    {
        if (token.empty())
            return "";
        const bool broken = token[0] == '!';
        if (broken)
            token.erase(0, 1);
        char type = token[0];
        const int seq = std::atoi(token.c_str() + 1);
        const size_t colon = token.find(':');
        std::string text = colon == std::string::npos ? "" : token.substr(colon + 1);
        uint8_t data[data_buffer_size];
        int len;
        if (type == 'S' || type == 'I') {
            len = int(params_.size());
            std::copy(params_.begin(), params_.end(), data);
        } else {
            len = encode_text(far_, text, data);
        }
        const int check = type == 'S' || type == 'I' || !negotiated_ ? 1 : far_.check_in_use;
        if (type == 'I') {
            type = 'Y';
            negotiated_ = true;
        }
        uint8_t out[send_buffer_size];
        const int n = build_packet(far_, check, uint8_t(type), seq, data, len, out);
        if (broken)
            out[n - 2] ^= 1;
        return std::string(reinterpret_cast<char *>(out), size_t(n));
    }

    // Send-Init and the Y carrying parameters must come with the type-1 check, all else with the agreed one.
    std::string describe(const uint8_t *body, int size)
    {
        Params as = far_;
        const bool init = size > 2 && (body[2] == 'S' || (body[2] == 'Y' && body[1] == ' ' && size > 12));
        if (size > 2 && body[2] == 'G')
            negotiated_ = false;                 // a command: the far end is back in its command loop
        as.check_in_use = init || !negotiated_ ? 1 : far_.check_in_use;
        Packet pk;
        if (!parse_packet(body, size, as, pk))
            return "?";
        if (init) {
            engine_params.assign(reinterpret_cast<const char *>(pk.data), size_t(pk.len));
            negotiated_ = negotiated_ || pk.type == 'Y';
        }
        std::string d = pk.type == 'S' || init ? "" : decode_text(far_, pk.data, pk.len);
        return std::string(1, char(pk.type)) + std::to_string(pk.seq) + (d.empty() ? "" : ":" + d);
    }

    std::string params_;
    Params far_;
    std::vector<std::string> script_;
    size_t next_ = 0;
    std::string incoming_;
    PacketCollector collector_;
    uint32_t clock_ = 0;
    bool negotiated_ = false;                    // both ends use the agreed check type
};

std::string joined(const std::vector<std::string> &v)
{
    std::string s;
    for (const auto &x : v)
        s += (s.empty() ? "" : " ") + x;
    return s;
}

std::string file_text(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class KermitSession : public testing::Test {
protected:
    void SetUp() override
    {
        headless::reset();
        settings.parity = 0;
        dir = fs::temp_directory_path() / ("kermit_session_" + std::to_string(::getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    void put(const std::string &name, const std::string &content)
    {
        std::ofstream(dir / name, std::ios::binary) << content;
    }
    fs::path dir;
};

constexpr const char *far_type1 = "~* @-#Y1~";
constexpr const char *far_crc = "~* @-#Y3~";

}  // namespace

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
        EXPECT_EQ(run_kermit(line, no_window, c.command, nullptr, spec.c_str(), true), c.result);
        EXPECT_EQ(joined(line.engine_packets), c.sent);
    }
}

TEST_F(KermitSession, AnEmptyFileIsAHeaderAndAnEndOfFile)
{
    put("empty.txt", "");
    ScriptedLine line(far_crc, {"I0", "Y1", "Y2", "Y3"}, false);
    const std::string spec = (dir / "empty.txt").string();
    EXPECT_EQ(run_kermit(line, no_window, kermit_send_binary, nullptr, spec.c_str(), true), 1);
    EXPECT_EQ(joined(line.engine_packets), "S0 F1:empty.txt Z2 B3");
}

TEST_F(KermitSession, SendInitAsksForCrcAndTheAnswerEchoesTheSendersChoice)
{
    put("a.bin", "x");
    ScriptedLine sender_side(far_type1, {"I0", "Y1", "Y2", "Y3", "Y4"}, false);
    const std::string spec = (dir / "a.bin").string();
    EXPECT_EQ(run_kermit(sender_side, no_window, kermit_send_binary, nullptr, spec.c_str(), true), 1);
    EXPECT_EQ(sender_side.engine_params.substr(7, 1), "3");

    for (const char *far : {far_type1, far_crc}) {
        ScriptedLine receiver_side(far, {"S0", "B1"}, true);
        EXPECT_EQ(run_kermit(receiver_side, no_window, kermit_receive_binary, dir.string().c_str(), nullptr, false), 1);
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
    EXPECT_EQ(run_kermit(line, no_window, kermit_send_binary, nullptr, spec.c_str(), true), 1);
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
        EXPECT_EQ(run_kermit(line, dlg, c.command, nullptr, spec.c_str(), c.typed), 0);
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
        EXPECT_EQ(run_kermit(line, no_window, c.command, dir.string().c_str(), nullptr, false), c.result);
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
        EXPECT_EQ(run_kermit(line, no_window, kermit_receive_binary, dir.string().c_str(), nullptr, false), 1);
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
    EXPECT_EQ(run_kermit(line, no_window, kermit_receive_binary, dir.string().c_str(), nullptr, false), 0);
    EXPECT_EQ(joined(line.engine_packets), "Y0 E1:Unable to Open 'x' E1:Aborted");
    for (const auto &entry : fs::directory_iterator(dir))
        EXPECT_EQ(file_text(entry.path()), "old");
}

TEST_F(KermitSession, UnusableNamesAreRefused)
{
    for (const char *announced : {"..", ".", "dir/"}) {
        SCOPED_TRACE(announced);
        ScriptedLine line(far_crc, {"S0", std::string("F1:") + announced}, true);
        EXPECT_EQ(run_kermit(line, no_window, kermit_receive_binary, dir.string().c_str(), nullptr, false), 0);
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
        EXPECT_EQ(run_kermit(line, no_window, c.command, dir.string().c_str(), "a.txt", false), c.result);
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
        EXPECT_EQ(run_kermit(line, no_window, kermit_send_binary, nullptr, spec.c_str(), true), -1);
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
    EXPECT_EQ(run_kermit(line, no_window, kermit_receive_binary, dir.string().c_str(), nullptr, false), -1);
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
    EXPECT_EQ(run_kermit(line, dlg, kermit_send_binary, nullptr, spec.c_str(), true), 1);
    EXPECT_EQ(dlg_item_text(dlg, id_file_name), spec);
    EXPECT_EQ(dlg_item_text(dlg, id_byte_count), "6000");

    messages.clear();
    ScriptedLine failing(far_crc, {"S0", "F1:c.txt", "E2:no space"}, true);
    EXPECT_EQ(run_kermit(failing, dlg, kermit_receive_binary, dir.string().c_str(), nullptr, false), 0);
    EXPECT_EQ(dlg_item_text(dlg, id_file_name), (dir / "c.txt").string());
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], "no space");     // the far end's text, then ours
    EXPECT_EQ(messages.back(), "Aborted");
    destroy_window(dlg);
}
