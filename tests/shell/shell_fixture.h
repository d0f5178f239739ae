// The program started headless in a scratch directory, with an in-memory line on COM1 or a
// local host on a pty, and helpers to pump its messages and read its screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "dialer/state.h"
#include "platform/clock.h"
#include "platform/comm.h"
#include "platform/headless/headless.h"
#include "serial/comm_driver.h"
#include "serial/port.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "shell/startup.h"
#include "shell/view.h"
#include "terminal/parser.h"
#include "terminal/state.h"
#include "terminal/unicode.h"
#include "transfer/services.h"

namespace shell_test {

namespace fs = std::filesystem;

inline std::string trimmed(std::string text)
{
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// What row `row` shows at scroll position `position`, trailing blanks dropped.
inline std::string view_text(int row, int position = 50)
{
    return trimmed(utf8_from_cells(view_row_cells(row, position), terminal_state.screen_cols));
}

inline std::string file_bytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline intptr_t point(int x, int y) { return intptr_t(x) | (intptr_t(y) << 16); }

class Shell : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("orx-shtest-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        previous = fs::current_path();
        fs::current_path(dir);
        headless::reset();
        settings = default_settings();
        ::unsetenv("VT_DIR");
        // A configuration of the user running the tests is not read.
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        ::unsetenv("ORX_COM1");
        // Flags that live for the whole run start each test as at program start.
        xfer_aborted = 0;
        script_running = false;
        dle_seen = false;
    }
    void TearDown() override
    {
        if (main_window)
            destroy_window(main_window);
        shut_down();
        main_window = no_window;
        line = nullptr;
        fs::current_path(previous);
        fs::remove_all(dir);
    }

    // Starts with an in-memory line on COM1; `global` is added to ORX.GLB after hello=off.
    void start_with_loopback(const std::string &global = "",
                             std::unique_ptr<LoopbackDevice> device = std::make_unique<LoopbackDevice>())
    {
        line = device.get();
        comm_provide_device("COM1", std::move(device));
        start_program_with(global);
    }
    // Starts with COM1 on a pty running `host_command`.
    void start_with_host(const std::string &host_command, const std::string &global = "")
    {
        ::setenv("ORX_COM1", ("pty:" + host_command).c_str(), 1);
        start_program_with(global);
    }

    // Puts bytes on the line and runs the message loop until reception has taken them all.
    void receive(const std::string &bytes)
    {
        line->incoming += bytes;
        pump_until([this] { return line->incoming.empty() && comm_pending() == 0; });
    }
    void feed(const std::string &bytes)
    {
        emulator_feed(reinterpret_cast<const uint8_t *>(bytes.data()), int(bytes.size()));
    }

    // Runs the message loop until `done` or the time is up.
    template <typename Done>
    bool pump_until(Done done, uint32_t ms = 3000)
    {
        uint32_t end = get_tick_count() + ms;
        while (!done() && int32_t(end - get_tick_count()) > 0)
            pump_once();
        return done();
    }
    void pump_for(uint32_t ms)
    {
        pump_until([] { return false; }, ms);
    }
    void pump_once()
    {
        Message m;
        if (peek_message(m))
            dispatch_message(m);
        else
            wait_for_activity(10);
    }

    void command(int id) { send_message(main_window, Msg::command, uintptr_t(id)); }
    int beeps() const { return headless::beeps(); }

    // The pixel at the middle of a cell of the normal font.
    int cell_x(int col) const { return col * cell_w + cell_w / 2; }
    int cell_y(int row) const { return row * cell_h + cell_h / 2; }

    fs::path dir, previous;
    LoopbackDevice *line = nullptr;     // owned by the driver while the port is open
    int cell_w = 9, cell_h = 14;        // the headless display's base cell

private:
    void start_program_with(const std::string &global)
    {
        std::ofstream("ORX.GLB") << "hello=off\n" << global;
        int code = 0;
        ASSERT_TRUE(start_program(nullptr, code));
        ASSERT_EQ(open_port, 1);
    }
};

}  // namespace shell_test
