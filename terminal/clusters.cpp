// The cluster table: numbers for base characters with their combining marks.
#include "terminal/clusters.h"

#include <unordered_map>
#include <vector>
#include "terminal/state.h"

namespace {

// A host sending ever new clusters must not grow the table without end: past this many, marks on
// new clusters are dropped (the characters they would join stay).
constexpr size_t cluster_limit = 65536;
static_assert(cluster_limit <= CELL_CHAR + 1, "a number fits the cell's character bits");

struct ClusterTable {
    std::vector<std::u32string> texts;
    std::unordered_map<std::u32string, unsigned> numbers;
};

ClusterTable &table()
{
    static ClusterTable t;
    return t;
}

}  // namespace

unsigned cluster_number(const std::u32string &text)
{
    ClusterTable &t = table();
    auto it = t.numbers.find(text);
    if (it != t.numbers.end()) return it->second;
    if (t.texts.size() >= cluster_limit) return no_cluster;
    unsigned n = unsigned(t.texts.size());
    t.texts.push_back(text);
    t.numbers.emplace(text, n);
    return n;
}

const std::u32string &cluster_text(unsigned n)
{
    static const std::u32string none;
    const ClusterTable &t = table();
    return n < t.texts.size() ? t.texts[n] : none;
}
