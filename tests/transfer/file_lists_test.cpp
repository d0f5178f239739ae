// Wildcard and list-file walkers, 8.3 shortening and the reduction of received names.
#include "transfer/file_lists.h"

#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include "platform/headless/headless.h"

namespace fs = std::filesystem;

namespace {

class FileLists : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        headless::reset();
        dir = fs::temp_directory_path() / ("orx-fl-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "sub");
        for (const char *name : {"a.txt", "B.TXT", "c.dat", "noext", ".hidden.txt", "sub/d.txt"})
            std::ofstream(dir / name) << name;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const char *leaf) const { return (dir / leaf).string(); }
};

std::set<std::string> walk_wildcards(const std::string &spec)
{
    std::set<std::string> names;
    const char *first = wc_getfirst(no_window, spec.c_str());
    if (!first)
        return names;
    char buffer[file_name_buffer];
    std::strcpy(buffer, first);
    do
        names.insert(buffer);
    while (wc_getnext(buffer));
    return names;
}

TEST_F(FileLists, WildcardsYieldPlainVisibleFilesWithTheDirectoryInFront)
{
    const std::string d = dir.string() + "/";
    const struct { const char *spec; std::set<std::string> names; } cases[] = {
        {"*.txt", {d + "a.txt", d + "B.TXT"}},                 // case ignored, hidden and sub/ skipped
        {"*.*", {d + "a.txt", d + "B.TXT", d + "c.dat", d + "noext"}},
        {"?.dat", {d + "c.dat"}},
        {"sub", {}},                                           // a directory is no match
        {".hidden.txt", {}},
        {"sub/*.*", {d + "sub/d.txt"}},
        {"nothing*", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spec);
        EXPECT_EQ(walk_wildcards(d + c.spec), c.names);
    }
    EXPECT_TRUE(walk_wildcards(d + "missing-dir/*.*").empty());
    EXPECT_TRUE(headless::message_boxes().empty());
}

TEST_F(FileLists, ListFileIsReadLineByLineUpToControlCharacters)
{
    const std::string list = path("FL1");
    std::ofstream(list) << "/tmp/one.txt\r\n/tmp/Two.Bin\n" << std::string(200, 'x') << "\n/tmp/last";
    const char *first = fl_getfirst(no_window, list.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "/tmp/one.txt");
    char buffer[file_name_buffer];
    ASSERT_EQ(fl_getnext(buffer), 1);
    EXPECT_STREQ(buffer, "/tmp/Two.Bin");
    ASSERT_EQ(fl_getnext(buffer), 1);                          // the over-long line is passed over whole
    EXPECT_STREQ(buffer, "/tmp/last");
    EXPECT_EQ(fl_getnext(buffer), 0);
}

TEST_F(FileLists, EmptyOrMissingListFiles)
{
    const std::string empty = path("FL2");
    std::ofstream{empty};
    EXPECT_EQ(fl_getfirst(no_window, empty.c_str()), nullptr);
    EXPECT_TRUE(headless::message_boxes().empty());

    EXPECT_EQ(fl_getfirst(no_window, path("absent").c_str()), nullptr);
    ASSERT_EQ(headless::message_boxes().size(), 1u);
    EXPECT_EQ(headless::message_boxes()[0].text, "Unable to open temp file!");
    EXPECT_EQ(headless::message_boxes()[0].title, "fl_getfirst");

    const std::string list = path("FL3");
    std::ofstream(list) << "x\ny\n";
    ASSERT_NE(fl_getfirst(no_window, list.c_str()), nullptr);
    fs::remove(list);
    char buffer[file_name_buffer];
    EXPECT_EQ(fl_getnext(buffer), 0);
    ASSERT_EQ(headless::message_boxes().size(), 2u);
    EXPECT_EQ(headless::message_boxes()[1].title, "fl_getnext");
}

TEST(ShortFileName, CutsToEightDotThree)
{
    const struct { const char *in, *out; } cases[] = {
        {"ABCDEFGHIJKL.MNOP", "ABCDEFGH.MNO"},
        {"ABCDEFGH.MNOP", "ABCDEFGH.MNO"},
        {"report.txt", "report.txt"},
        {"averylongname", "averylon"},
        {"short", "short"},
        {"archive.tar.gz", "archive.tar"},
        {"a.", "a."},
        {".profile", ".pro"},
    };
    for (const auto &c : cases) {
        char name[64];
        std::strcpy(name, c.in);
        short_file_name(name);
        EXPECT_STREQ(name, c.out) << c.in;
    }
}

TEST(ReceivedFileName, KeepsOnlyTheLastComponent)
{
    const struct { const char *in, *out; } cases[] = {
        {"report.txt", "report.txt"},
        {"../../etc/passwd", "passwd"},
        {"/abs/path/x.bin", "x.bin"},
        {"C:\\DOS\\win.ini", "win.ini"},
        {"dir/", ""},
        {"..", ""},
        {".", ""},
        {"a/..", ""},
        {"", ""},
        {"My-Long_File.name.tar.gz", "My-Long_File.name.tar.gz"},
        {"bell\x07" "and\ttab", "bell_and_tab"},
        {"del\x7f", "del_"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(received_file_name(c.in), c.out) << c.in;
    EXPECT_EQ(received_file_name(std::string(255, 'n')), std::string(255, 'n'));
    EXPECT_EQ(received_file_name(std::string(256, 'n')), "");
}

TEST(ReceivedFileName, KermitNormalFormBecomesLowerCase)
{
    const struct { const char *in, *out; } cases[] = {
        {"README.TXT", "readme.txt"},
        {"FILE_1.TAR.GZ", "file_1.tar.gz"},
        {"ReadMe.txt", "ReadMe.txt"},
        {"notes", "notes"},
        {"123", "123"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(from_normal_form(c.in), c.out) << c.in;
}

}  // namespace
