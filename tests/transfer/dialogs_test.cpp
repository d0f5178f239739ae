// The transfer dialogs driven by control id: options, start, progress, abort, minimise, the
// end-of-transfer countdown, and the file selection dialog.
#include "tests/support/test_dir.h"
#include "transfer/dialogs.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "platform/dialog.h"
#include "tests/xymodem/scripted_peer.h"
#include "transfer/dialog_ids.h"
#include "transfer/xymodem/framing.h"

using namespace xymodem;
namespace fs = std::filesystem;

namespace {

std::string ch(uint8_t c) { return std::string(1, char(c)); }
// Returns a 128-byte block as a string, ready to be used as a far end's answer; short data such as
// "sized" is sent in a block of the same size.
std::string block(uint8_t n, const std::string &data)
{
    auto b = build_block(n, std::span(reinterpret_cast<const uint8_t *>(data.data()), data.size()), 128, true);
    return std::string(b.begin(), b.end());
}

// The user at the screen: looks at the dialog every 20 ms and acts when `act` says so.
std::function<void(Window dlg)> user;
long user_proc(Window w, Msg m, uintptr_t wparam, intptr_t lparam)
{
    // modeless_dialog is the window of a running transfer and is no_window when there is none, so
    // `user` acts on that dialog alone. The options dialog before it is driven by the script given
    // to run().
    if (m == Msg::timer && modeless_dialog && user)
        user(modeless_dialog);
    return default_window_proc(w, m, wparam, lparam);
}

// Presses the button when its text is one of the end texts.
void press_when_done(Window dlg)
{
    // Control 2 is one button whose text follows the transfer: "Abort" while it runs, then "Ok!"
    // or "Error!". Checking the text keeps this from cancelling a transfer halfway.
    std::string text = get_window_text(dlg_item(dlg, 2));
    if (text == "Ok!" || text == "Error!")
        headless::press(dlg, 2);
}

// Each test scripts three parties: PeerLine plays the far end, the script given to run() works the
// options dialog, and `user` watches the running transfer from the main window's timer. Files go
// to a fresh directory that is also the current one.
class TransferDialog : public ::testing::Test {
protected:
    fs::path dir, before;
    std::unique_ptr<PeerLine> line;
    Window main = no_window;
    std::vector<std::string> messages;     // every text of the message line, in order
    std::map<int, std::string> shown;      // the last text of each control

    void SetUp() override
    {
        before = fs::current_path();
        dir = fresh_test_dir("orx-dlg-");
        fs::current_path(dir);
        // With the variable unset the downloads go to the current directory, which the first test
        // expects to see in the name field.
        unsetenv("DOWNLOAD_DIR");
        user = press_when_done;
    }
    void TearDown() override
    {
        // The line goes first, then `user`, whose lambda may refer to locals of a finished test.
        // The current directory is left before it is deleted.
        line.reset();
        user = nullptr;
        fs::current_path(before);
        fs::remove_all(dir);
    }
    // The port on a scripted far end, and a main window with the user's timer.
    void open(std::vector<PeerStep> steps, std::string first = "")
    {
        // Ends the old line before the new one is built; assigning alone would have both in
        // existence for a moment.
        line.reset();
        line = std::make_unique<PeerLine>(std::move(steps), std::move(first));
        main = create_main_window("WinORX", user_proc, 0, 0, 640, 480);
        set_timer(main, 7, 20);
        // Records texts as they are set, so a test can still read them once the dialog is gone.
        // `messages` keeps growing over several open() calls unless the test clears it.
        headless::on_control_text([this](Window, int id, const std::string &text) {
            shown[id] = text;
            if (id == id_message)
                messages.push_back(text);
        });
    }
    // Sets the protocol and direction the dialog reads, registers the script and runs the dialog
    // to its end. The result tells which button closed the options: 1 for start, even if the
    // transfer is then refused, aborted or fails, and 2 for Cancel.
    int run(int template_id, Protocol protocol, bool receiving, std::function<void(Window)> script)
    {
        xfer_protocol = protocol;
        xfer_receiving = receiving;
        headless::on_dialog(template_id, std::move(script));
        return dialog_box(template_id, main, receiving ? RECVFIL : XMITFIL);
    }
};

const std::string good_receive_data(128, 'z');
// A step is the number of bytes to wait for and then the answer to send. The receiver's first byte
// brings the block, its next one EOT, and one more a second EOT, which ends the file.
std::vector<PeerStep> one_block_sender() { return {{1, block(1, good_receive_data)}, {1, ch(EOT)}, {1, ch(EOT)}}; }

TEST_F(TransferDialog, XmodemDownloadIntoDefaultNameWithCrc)
{
    open(one_block_sender());
    int result = run(221, Protocol::xmodem, true, [&](Window dlg) {
        EXPECT_EQ(get_window_text(dlg), "Xmodem Download");
        EXPECT_EQ(dlg_item_text(dlg, id_file_name), dir.string());       // the download directory
        EXPECT_TRUE(is_dlg_button_checked(dlg, 2110));                   // checksum to begin with
        headless::press(dlg, 2111);                                      // "&CRC"
        // Emptying the field makes the receiver choose its own name, xmodem.tmp.
        set_dlg_item_text(dlg, id_file_name, "");
        headless::press(dlg, 1);
    });
    EXPECT_EQ(result, 1);
    // An XMODEM receiver opens with C to ask for CRC blocks, so this shows that the button's
    // choice reached the protocol.
    EXPECT_EQ(line->peer->sent.substr(0, 1), "C");
    EXPECT_EQ(shown[id_file_name], "xmodem.tmp");
    EXPECT_EQ(shown[id_byte_count], "128");
    // The beeps belong to the normal end of a transfer; the abort test expects none.
    EXPECT_EQ(headless::beeps(), 2);
    EXPECT_EQ(modeless_dialog, no_window);
    std::ifstream in(dir / "xmodem.tmp", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), good_receive_data);
}

TEST_F(TransferDialog, AbortEndsWithoutTheEndHandling)
{
    open({});                                        // a far end that never answers
    std::string first_elapsed;
    user = [&](Window dlg) {
        // Waits until the clock shows one second before pressing Abort, so the test also needs the
        // dialog's clock to run while the far end is silent.
        if (get_window_text(dlg_item(dlg, 2)) == "Abort" && dlg_item_text(dlg, id_elapsed) == "00:00:01") {
            first_elapsed = shown[id_elapsed];
            headless::press(dlg, 2);
        }
    };
    EXPECT_EQ(run(231, Protocol::ymodem, true, [&](Window dlg) { headless::press(dlg, 1); }), 1);
    EXPECT_EQ(first_elapsed, "00:00:01");                 // the clock ran, once a second
    EXPECT_EQ(shown[1], "Minimize");
    EXPECT_EQ(headless::beeps(), 0);
    // Two CAN bytes in a row tell the far end that the transfer is cancelled.
    EXPECT_TRUE(line->peer->sent.ends_with(ch(CAN) + ch(CAN)));
}

TEST_F(TransferDialog, MinimizedTransferEndsWithABox)
{
    open(one_block_sender());
    EXPECT_EQ(run(221, Protocol::xmodem, true, [&](Window dlg) {
        headless::press(dlg, 2112);                  // "&Minimize"
        set_dlg_item_text(dlg, id_file_name, "got");
        headless::press(dlg, 1);
    }), 1);
    // The option minimises the main window, and the result is then given in a message box as well.
    EXPECT_TRUE(is_iconic(main));
    // Stops here if there is no box, since back() on an empty list is undefined.
    ASSERT_FALSE(headless::message_boxes().empty());
    EXPECT_EQ(headless::message_boxes().back().text, "File Transfer Complete");
    EXPECT_EQ(headless::message_boxes().back().title, "ORX");
}

TEST_F(TransferDialog, DisconnectCountdownHangsUpOnlyAfterSuccess)
{
    struct Row { const char *name; std::vector<PeerStep> steps; bool abort_countdown; int drops; const char *end; };
    // `drops` counts how often DTR was dropped, which is how the line is hung up. A lone CAN as
    // the far end's answer makes the third transfer fail.
    const Row rows[] = {
        {"success counts down and hangs up", one_block_sender(), false, 1, "Ok!"},
        {"Abort during the countdown keeps the line", one_block_sender(), true, 0, "Ok!"},
        {"failure never hangs up", {{1, ch(CAN)}}, false, 0, "Error!"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // Left over from the row before, an old countdown message could make `user` press the
        // button too early.
        messages.clear();
        open(r.steps);
        std::string end_text;
        user = [&](Window dlg) {
            // At 8 the countdown has shown 10 and 9, so it is really running when it is stopped.
            // The same button is pressed again below once its text is "Ok!".
            if (r.abort_countdown && !messages.empty() && messages.back() == "8 Second(s) till Disconnect")
                headless::press(dlg, 2);
            std::string text = get_window_text(dlg_item(dlg, 2));
            if (text == "Ok!" || text == "Error!") {
                end_text = text;
                headless::press(dlg, 2);
            }
        };
        // Every row starts from the same setting, so pressing "&Disconnect" has the same effect
        // each time.
        settings.hangup = 0;
        EXPECT_EQ(run(221, Protocol::xmodem, true, [&](Window dlg) {
            set_dlg_item_text(dlg, id_file_name, "got");
            headless::press(dlg, 2114);              // "&Disconnect"
            headless::press(dlg, 1);
        }), 1);
        EXPECT_EQ(line->peer->dtr_drops, r.drops);
        EXPECT_EQ(end_text, r.end);
        if (r.drops) {
            std::vector<std::string> countdown;
            for (const auto &m : messages)
                if (m.find("till Disconnect") != std::string::npos)
                    countdown.push_back(m);
            // Ten messages, from 10 down to 1, with no line for 0; the message line is then
            // emptied.
            ASSERT_EQ(countdown.size(), 10u);
            EXPECT_EQ(countdown.front(), "10 Second(s) till Disconnect");
            EXPECT_EQ(countdown.back(), "1 Second(s) till Disconnect");
            EXPECT_EQ(messages.back(), "");
        }
        // Without this the next row would find the file already there. Removing a missing file is
        // not an error, so the failed transfer needs no special case.
        fs::remove(dir / "got");
    }
}

// A YMODEM download shows the percentage and the bar for a file that announced its length, and
// hides them for one that did not.
TEST_F(TransferDialog, YmodemDownloadShowsTheBarOnlyForAnnouncedLengths)
{
    using namespace std::string_literals;
    // The announced length follows the name after a NUL. The s suffix keeps that NUL in the
    // string, and the literal is split because "\05" would be a single octal escape. The file
    // without a length comes second, so the bar shown for the first must be hidden again. A block
    // with an empty name ends the batch.
    open({
        {1, block(0, "sized.bin\0" "5"s)},       // 'C'
        {2, block(1, "sized")},                  // ACK 'C'
        {1, ch(EOT)}, {1, ch(EOT)},
        {2, block(0, "plain.bin\0"s)},
        {2, block(1, "plain")},
        {1, ch(EOT)}, {1, ch(EOT)},
        {2, block(0, "")},                       // end of batch
    });
    // Visibility is noted at the moment the name is set, because the next file uses the same
    // controls. The bar must therefore be right by the time the name appears.
    std::map<std::string, bool> bar_shown;       // by file name, when the name appears
    headless::on_control_text([&](Window dlg, int id, const std::string &text) {
        if (id == id_file_name && text.ends_with(".bin"))
            bar_shown[fs::path(text).filename().string()] = is_window_visible(dlg_item(dlg, id_progress_bar)) &&
                                                            is_window_visible(dlg_item(dlg, id_percent));
    });
    EXPECT_EQ(run(231, Protocol::ymodem, true, [&](Window dlg) { headless::press(dlg, 1); }), 1);
    EXPECT_EQ(bar_shown, (std::map<std::string, bool>{{"plain.bin", false}, {"sized.bin", true}}));
}

TEST_F(TransferDialog, UploadValidationAndOptions)
{
    open({});
    EXPECT_EQ(run(220, Protocol::xmodem, false, [](Window dlg) {
        EXPECT_TRUE(is_dlg_button_checked(dlg, 2110));                   // blocksize 0: small blocks
        headless::press(dlg, 1);
    }), 1);
    // Starting without a name brings up the box instead of a transfer; the title names the
    // protocol.
    EXPECT_EQ(headless::message_boxes().back().text, "No File Name Specified!");
    EXPECT_EQ(headless::message_boxes().back().title, "Xmodem");

    EXPECT_EQ(run(240, Protocol::zmodem, false, [](Window dlg) { headless::press(dlg, 1); }), 1);
    EXPECT_EQ(headless::message_boxes().back().text, "No Filespec Present!");
    EXPECT_EQ(headless::message_boxes().back().title, "Zmodem");

    // Kermit Get with no remote name stays open; "&Finish" and "&Disconnect" exclude each other.
    EXPECT_EQ(run(212, Protocol::kermit_get, true, [](Window dlg) {
        headless::press(dlg, 1);
        // The button still reads "Cancel", so no transfer has started and the options are still
        // open.
        EXPECT_EQ(get_window_text(dlg_item(dlg, 2)), "Cancel");
        headless::press(dlg, 2113);
        headless::press(dlg, 2114);
        EXPECT_FALSE(is_dlg_button_checked(dlg, 2113));
        EXPECT_TRUE(is_dlg_button_checked(dlg, 2114));
        headless::press(dlg, 2);
    }), 2);

    // A ZMODEM download in text mode does not carry over to the next dialog.
    run(241, Protocol::zmodem, true, [](Window dlg) {
        // Sets the global zmodem_text, then cancels. The next dialog must put it back and show the
        // other button, 2111, as checked.
        headless::press(dlg, 2110);
        EXPECT_TRUE(zmodem_text);
        headless::press(dlg, 2);
    });
    run(241, Protocol::zmodem, true, [](Window dlg) {
        EXPECT_TRUE(is_dlg_button_checked(dlg, 2111));
        EXPECT_FALSE(zmodem_text);
        headless::press(dlg, 2);
    });
}

TEST_F(TransferDialog, FilesButtonBuildsAListAndCancelDeletesIt)
{
    open({});
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    std::ofstream(dir / "a" / "one.txt") << "1";
    std::ofstream(dir / "b" / "noext") << "2";
    const fs::path start = fs::current_path();
    // Registered in advance: this dialog opens while the upload dialog's script is running, when
    // that script presses 2116.
    headless::on_dialog(200, [&](Window fs_dlg) {
        // Finds the entry by its text, since its position depends on the directory listed. A
        // missing entry fails the test with its name instead of selecting something else.
        auto pick = [&](const std::string &entry, bool dbl) {
            for (int i = 0; i < lb_count(fs_dlg, 2004); ++i)
                if (lb_text(fs_dlg, 2004, i) == entry) {
                    headless::select_item(fs_dlg, 2004, i, dbl);
                    return;
                }
            ADD_FAILURE() << "no entry " << entry;
        };
        // Nothing has been added yet, so there is no list to confirm.
        EXPECT_FALSE(headless::is_enabled(fs_dlg, 1));
        // A double click on a directory enters it, and on a file adds it. The two files come from
        // different directories, which is why the list must hold full paths.
        pick("[a]", true);
        pick("one.txt", false);
        EXPECT_TRUE(headless::is_enabled(fs_dlg, 2005));
        headless::press(fs_dlg, 2005);
        pick("[..]", true);
        pick("[b]", true);
        pick("noext", true);                       // a double click adds
        EXPECT_EQ(lb_count(fs_dlg, 2007), 2);
        headless::press(fs_dlg, 1);
    });
    std::string list;
    EXPECT_EQ(run(230, Protocol::ymodem, false, [&](Window dlg) {
        EXPECT_TRUE(headless::is_enabled(dlg, 2116));
        headless::type_text(dlg, id_file_name, "x");
        EXPECT_FALSE(headless::is_enabled(dlg, 2116));                   // only while the name is empty
        headless::type_text(dlg, id_file_name, "");
        headless::press(dlg, 2116);
        EXPECT_FALSE(headless::is_enabled(dlg, id_file_name));
        // Tells names from the list apart from a name typed into the field.
        EXPECT_FALSE(xfer_spec_typed);
        list = xfer_list;
        // Read while the dialog is open, because Cancel deletes the list.
        std::ifstream in(list);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
                  (dir / "a" / "one.txt").string() + "\n" + (dir / "b" / "noext").string() + "\n");
        headless::press(dlg, 2);
    }), 2);
    // Browsing through a and b must leave the current directory as it was.
    EXPECT_EQ(fs::current_path(), start);
    // Needed for the next check to mean anything: an empty path does not exist either and would
    // pass it.
    EXPECT_FALSE(list.empty());
    EXPECT_FALSE(fs::exists(list));
}

}  // namespace
