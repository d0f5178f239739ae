// Reads the rest of a block after its header byte and tells whether it is the one expected.
#pragma once

#include <cstdint>
#include "transfer/xymodem/session.h"

namespace xymodem {

enum class BlockRead { good, repeat, bad };

// Reads block number, complement, `size` data bytes and the check. `label` is the block
// number the messages name; a repeat of the block before `expected` is recognised only
// when `repeat_allowed`. Every fault is put on the message line.
BlockRead read_block(Session &s, uint8_t expected, bool repeat_allowed, bool crc_mode, uint8_t *data, int size,
                     long label);

}  // namespace xymodem
