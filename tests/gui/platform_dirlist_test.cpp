// Directory listings: patterns, directory entries, the parent entry and the current directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include "platform/common/dirlist.h"

namespace fs = std::filesystem;

namespace {

struct TempTree {
    fs::path root, before;
    TempTree()
    {
        before = fs::current_path();
        root = fs::temp_directory_path() / ("orx_dirlist_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        fs::remove_all(root);
        fs::create_directories(root / "sub" / "deeper");
        fs::create_directories(root / "Alpha");
        for (const char *f : {"b.vt", "A.VT", "notes.txt", "noext", ".hidden.vt", "sub/inner.vt"})
            std::ofstream(root / f) << "x";
    }
    ~TempTree()
    {
        fs::current_path(before);
        fs::remove_all(root);
    }
};

}  // namespace

TEST(Wildcards, DosPatterns)
{
    const struct { const char *pattern, *name; bool match; } cases[] = {
        {"*.VT", "default.vt", true},   {"*.VT", "default.vtx", false}, {"*.*", "noext", true},
        {"*.*", "a.b.c", true},         {"?.vt", "a.vt", true},         {"?.vt", "ab.vt", false},
        {"*", "anything", true},        {"a*z", "abcz", true},          {"a*z", "abc", false},
        {"", "a", false},               {"*.txt", ".txt", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match);
    }
}

TEST(DirList, FilesThenParentThenDirectories)
{
    TempTree t;
    DirListing l;
    ASSERT_TRUE(list_directory((t.root / "*.VT").string(), true, l));
    EXPECT_EQ(l.directory, t.root.string());
    EXPECT_EQ(fs::current_path(), t.root);
    EXPECT_EQ(l.entries, (std::vector<std::string>{"A.VT", "b.vt", "[..]", "[Alpha]", "[sub]"}));

    ASSERT_TRUE(list_directory("*.*", false, l));
    EXPECT_EQ(l.entries, (std::vector<std::string>{"A.VT", "b.vt", "noext", "notes.txt"}));
}

TEST(DirList, RelativeSpecsAndDirectorySpecs)
{
    TempTree t;
    fs::current_path(t.root);
    DirListing l;
    ASSERT_TRUE(list_directory("sub/*.vt", true, l));
    EXPECT_EQ(l.directory, (t.root / "sub").string());
    EXPECT_EQ(l.entries, (std::vector<std::string>{"inner.vt", "[..]", "[deeper]"}));
    ASSERT_TRUE(list_directory("../*.txt", false, l));
    EXPECT_EQ(l.directory, t.root.string());
    EXPECT_EQ(l.entries, (std::vector<std::string>{"notes.txt"}));
    ASSERT_TRUE(list_directory("sub", false, l));        // a directory alone lists all its files
    EXPECT_EQ(l.entries, (std::vector<std::string>{"inner.vt"}));
}

TEST(DirList, RootHasNoParentAndMissingDirectoryFails)
{
    TempTree t;
    DirListing l;
    ASSERT_TRUE(list_directory("/*.nothing-matches", true, l));
    EXPECT_EQ(l.directory, "/");
    EXPECT_TRUE(std::find(l.entries.begin(), l.entries.end(), "[..]") == l.entries.end());

    fs::current_path(t.root);
    l.entries = {"kept"};
    EXPECT_FALSE(list_directory((t.root / "missing" / "*.VT").string(), true, l));
    EXPECT_EQ(l.entries, (std::vector<std::string>{"kept"}));
    EXPECT_EQ(fs::current_path(), t.root);
}

TEST(DirList, SelectingEntries)
{
    const struct { const char *entry, *name; bool dir; } cases[] = {
        {"[..]", "..", true}, {"[sub]", "sub", true}, {"FILE.VT", "FILE.VT", false}, {"[", "[", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        std::string name;
        EXPECT_EQ(select_dir_entry(c.entry, name), c.dir);
        EXPECT_EQ(name, c.name);
    }
}
