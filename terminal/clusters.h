// Characters with combining marks after them: a cell with ATTR_CLUSTER holds a cluster's number
// instead of a code point. Equal clusters share one number, so the table only grows with new ones.
#pragma once

#include <string>

constexpr unsigned no_cluster = ~0u;

// At most this many code points in a cell: a base and five marks, as libvterm keeps.
constexpr size_t cluster_max_length = 6;

// The number of base + marks; no_cluster when the table is full.
unsigned cluster_number(const std::u32string &text);
// The code points of cluster n (base first); empty for a number never given.
const std::u32string &cluster_text(unsigned n);
