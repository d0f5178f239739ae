// The cluster table: equal clusters share a number, and a host cannot grow it without end.
#include <gtest/gtest.h>

#include "terminal/clusters.h"

TEST(Clusters, EqualTextsShareANumberAndTheTableStopsAtItsLimit)
{
    const std::u32string accented = U"e\u0301";
    unsigned first = cluster_number(accented);
    ASSERT_NE(first, no_cluster);
    EXPECT_EQ(cluster_number(accented), first);
    EXPECT_EQ(cluster_text(first), accented);
    // Distinct clusters until the table is full: then none is given, the old ones stay.
    unsigned last = first;
    for (char32_t base = 0x4E00; last != no_cluster && base < 0x4E00 + 70000; ++base)
        last = cluster_number(std::u32string{base, U'\u0301'});
    EXPECT_EQ(last, no_cluster);
    EXPECT_EQ(cluster_number(accented), first);
    EXPECT_EQ(cluster_text(no_cluster), U"");
}
