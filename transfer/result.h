// How a transfer ended. The numbers are those the dialogs, scripts and orx-transfer's exit status
// are built on: 1 done, 0 failed (the reason was reported), -1 aborted by the user or a lost carrier.
#pragma once

#include <cstdint>

namespace transfer {

enum class Result : int16_t { aborted = -1, failed = 0, ok = 1 };

inline int16_t result_number(Result r) { return int16_t(r); }

}  // namespace transfer
