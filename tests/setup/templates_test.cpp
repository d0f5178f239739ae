// The setup dialogs' templates: every control the procedures use is there, inside its dialog,
// apart from the others, and wide enough for its text.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "resources/templates.h"

namespace {

std::set<int> ids_from(std::initializer_list<std::pair<int, int>> ranges)
{
    std::set<int> ids;
    for (auto [first, last] : ranges)
        for (int id = first; id <= last; ++id)
            ids.insert(id);
    return ids;
}

struct Expected { int id; std::set<int> controls; };
const Expected dialogs[] = {
    {310, ids_from({{1, 2}, {8, 8}, {3101, 3133}, {3199, 3199}})},
    {350, ids_from({{1, 2}, {3501, 3517}})},
    {380, ids_from({{1, 2}, {3800, 3810}, {3812, 3821}})},
    {360, ids_from({{1, 2}, {3601, 3619}})},
    {370, ids_from({{1, 2}, {3700, 3724}})},
};

// Dialog units a text needs at 4 per character; "&" only underlines the next one.
int text_width(const ControlTemplate &c)
{
    int chars = 0;
    for (const char *p = c.text; p && *p; ++p)
        chars += *p != '&';
    const bool has_mark = c.kind == Ctl::radio_button || c.kind == Ctl::check_box;
    return 4 * chars + (has_mark ? 12 : 0);
}

bool inside(const ControlTemplate &in, const ControlTemplate &c)
{
    return c.x >= in.x && c.y >= in.y && c.x + c.width <= in.x + in.width && c.y + c.height <= in.y + in.height;
}

bool overlap(const ControlTemplate &a, const ControlTemplate &b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(SetupTemplates, ControlsAreThereInsideApartAndReadable)
{
    for (const auto &expected : dialogs) {
        SCOPED_TRACE(expected.id);
        const DialogTemplate *d = find_dialog_template(expected.id);
        ASSERT_NE(d, nullptr);
        std::set<int> ids;
        const ControlTemplate whole{0, Ctl::frame, "", 0, 0, d->width, d->height};
        for (const auto &c : d->controls) {
            SCOPED_TRACE(c.id);
            EXPECT_TRUE(ids.insert(c.id).second) << "id used twice";
            EXPECT_TRUE(inside(whole, c));
            if (c.kind != Ctl::edit && c.kind != Ctl::group_box) {
                EXPECT_LE(text_width(c), c.width) << c.text;
            }
            for (const auto &other : d->controls)
                if (&other < &c && overlap(c, other)) {
                    const bool grouped = (other.kind == Ctl::group_box && inside(other, c)) ||
                                         (c.kind == Ctl::group_box && inside(c, other));
                    EXPECT_TRUE(grouped) << "overlaps " << other.id;
                }
        }
        EXPECT_EQ(ids, expected.controls);
    }
}

}  // namespace
