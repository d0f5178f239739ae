// rfc2217: through ser2net to a pseudo-terminal whose modem lines a preloaded shim keeps: DTR and
// RTS changes reach the device end, its carrier comes back as ours.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/clock.h"
#include "platform/comm.h"

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Ser2net : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/orx-ser2net-XXXXXX";
        ASSERT_TRUE(mkdtemp(name));
        dir_ = name;
        ASSERT_EQ(std::system(("bash " ORX_SER2NET_FIXTURE " start " + dir_ + " " ORX_LINES_SHIM).c_str()), 0);
        int error = 0;
        device_ = open_comm_device("rfc2217:127.0.0.1:" + slurp(dir_ + "/rfc2217.port").substr(0, 5), error);
        ASSERT_TRUE(device_) << error << " " << comm_open_failure();
        device_->configure({9600, 8, 0, 0, false, false});
    }
    void TearDown() override
    {
        device_.reset();
        std::system(("bash " ORX_SER2NET_FIXTURE " stop " + dir_).c_str());
        std::filesystem::remove_all(dir_);
    }
    // Reads the line (so notifications are taken in) until `done` holds, at most 5 s.
    template <class F> bool within(F done)
    {
        uint8_t scrap[256];
        for (uint32_t start = get_tick_count(); get_tick_count() - start < 5000;) {
            if (done())
                return true;
            wait_comm_device(device_->poll_fd(), true, false, 50);
            device_->read(scrap);
        }
        return done();
    }
    // The DTR and RTS changes the device end saw.
    std::string lines()
    {
        std::istringstream log(slurp(dir_ + "/lines.log"));
        std::string line, seen;
        while (std::getline(log, line))
            if (line.starts_with("DTR") || line.starts_with("RTS"))
                seen += line + "\n";
        return seen;
    }

    std::string dir_;
    std::unique_ptr<CommDevice> device_;
};

}  // namespace

TEST_F(Ser2net, ModemLinesReachTheDeviceEnd)
{
    ASSERT_TRUE(within([&] { return device_->carrier(); }));   // the device raises carrier
    std::ofstream(dir_ + "/lines.log", std::ios::trunc).close();
    const struct { const char *name; void (*act)(CommDevice &); const char *seen; } rows[] = {
        {"DTR dropped", [](CommDevice &d) { d.set_dtr(false); }, "DTR 0\n"},
        {"DTR raised", [](CommDevice &d) { d.set_dtr(true); }, "DTR 0\nDTR 1\n"},
        {"RTS dropped", [](CommDevice &d) { d.set_rts(false); }, "DTR 0\nDTR 1\nRTS 0\n"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        r.act(*device_);
        EXPECT_TRUE(within([&] { return lines() == r.seen; })) << lines();
    }
}

TEST_F(Ser2net, CarrierFollowsTheDevice)
{
    ASSERT_TRUE(within([&] { return device_->carrier(); }));
    std::filesystem::remove(dir_ + "/carrier");
    EXPECT_TRUE(within([&] { return !device_->carrier(); }));
    std::ofstream(dir_ + "/carrier").close();
    EXPECT_TRUE(within([&] { return device_->carrier(); }));
}
