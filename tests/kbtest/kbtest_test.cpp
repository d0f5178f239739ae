// kbtest's output for given status bytes, and the device-list query behind it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "kbtest/report.h"
#include "platform/posix/keyboard_probe.h"

namespace {

const std::string heading =
    "\n\nORX Keyboard Compatibility Test\n\n"
    "This program will indicate whether your keyboard and computer\n"
    "are compatible with the IBM Enhanced Keyboard.\n\n";
const std::string enhanced = heading + "You have an Enhanced Keyboard!\n\n";
const std::string not_enhanced = heading + "You do NOT have an Enhanced Keyboard!\n\n";

struct ProgramRun { std::string out; int status; };

ProgramRun run_kbtest(const char *flags)
{
    setenv("KBTEST_FLAGS", flags, 1);
    FILE *p = popen(KBTEST_PATH, "r");
    unsetenv("KBTEST_FLAGS");
    ProgramRun r{{}, -1};
    if (!p)
        return r;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    r.status = pclose(p);
    return r;
}

TEST(Kbtest, PrintsTheVerdictOfBit0x10AndExitsZero)
{
    const struct { const char *flags; const std::string &out; } cases[] = {
        {"0x00", not_enhanced}, {"0x10", enhanced}, {"0xEF", not_enhanced},
        {"0xFF", enhanced},     {"0x1F", enhanced}, {"16", enhanced}, {"239", not_enhanced},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        const ProgramRun r = run_kbtest(c.flags);
        EXPECT_EQ(r.out, c.out);
        ASSERT_TRUE(WIFEXITED(r.status));
        EXPECT_EQ(WEXITSTATUS(r.status), 0);
    }
}

TEST(Kbtest, OverrideAcceptsOnlyAByte)
{
    const struct { const char *text; int value; } cases[] = {   // -1: not an override
        {"0", 0}, {"255", 255}, {"0x10", 0x10}, {"0XeF", 0xEF},
        {"256", -1}, {"0x100", -1}, {"", -1}, {"0x", -1}, {"-1", -1}, {"16 ", -1}, {"ten", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = parse_status_override(c.text);
        EXPECT_EQ(v ? int(*v) : -1, c.value);
    }
    EXPECT_FALSE(parse_status_override(nullptr));
}

// Bitmaps as a 64-bit kernel prints them.
constexpr const char *power_button =
    "I: Bus=0019 Vendor=0000 Product=0001 Version=0000\n"
    "N: Name=\"Power Button\"\n"
    "H: Handlers=kbd event1\n"
    "B: EV=3\n"
    "B: KEY=10000000000000 0\n\n";
constexpr const char *at_keyboard =
    "I: Bus=0011 Vendor=0001 Product=0001 Version=ab41\n"
    "N: Name=\"AT Translated Set 2 keyboard\"\n"
    "H: Handlers=sysrq kbd event0 leds\n"
    "B: EV=120013\n"
    "B: KEY=402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe\n"
    "B: LED=7\n\n";
constexpr const char *keyboard_83_keys = "N: Name=\"XT keyboard\"\nB: KEY=fffffffffffffffe\n\n";
constexpr const char *f11_without_f12 = "N: Name=\"odd pad\"\nB: KEY=800000 fffffffffffffffe\n\n";
constexpr const char *garbled = "N: Name=\"noise\"\nB: KEY=zz 1 2\nB: KEY=\n\n";

TEST(KeyboardProbe, EnhancedOnlyWhenOneDeviceHasF11AndF12)
{
    static_assert(sizeof(unsigned long) == 8, "fixtures are 64-bit bitmaps");
    const struct { const char *name; std::string list; bool expected; } cases[] = {
        {"AT keyboard among others", std::string(power_button) + at_keyboard, true},
        {"only a power button", power_button, false},
        {"keyboard without F11/F12", keyboard_83_keys, false},
        {"F11 alone", f11_without_f12, false},
        {"garbled bitmaps", std::string(garbled) + keyboard_83_keys, false},
        {"empty list", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.list);
        EXPECT_EQ(device_list_has_enhanced_keyboard(in), c.expected);
    }
}

TEST(KeyboardProbe, StatusByteFromAFileAndNoneWhenUnreadable)
{
    const std::string path = testing::TempDir() + "kbtest_devices";
    std::ofstream(path) << power_button << at_keyboard;
    EXPECT_EQ(keyboard_status_byte(path.c_str()), enhanced_keyboard_flag);
    std::ofstream(path) << keyboard_83_keys;
    EXPECT_EQ(keyboard_status_byte(path.c_str()), 0);
    std::remove(path.c_str());
    EXPECT_EQ(keyboard_status_byte(path.c_str()), 0);
}

}  // namespace
