// Stands in for the protocols that orx-transfer still runs in the headless backend's dialogs, in
// its build on the console backend alone: each is a usage error there.
#include "tools/orx-transfer/protocols.h"

namespace {
[[maybe_unused]] int absent(Transfer &t) { return usage_error(t, "not in this build"); }
}  // namespace

#ifdef ORX_TRANSFER_WITHOUT_XYMODEM
int xmodem_main(Transfer &t) { return absent(t); }
int ymodem_main(Transfer &t) { return absent(t); }
#endif
#ifdef ORX_TRANSFER_WITHOUT_ZMODEM
int zmodem_main(Transfer &t) { return absent(t); }
#endif
#ifdef ORX_TRANSFER_WITHOUT_BPLUS
int bplus_main(Transfer &t) { return absent(t); }
#endif
#ifdef ORX_TRANSFER_WITHOUT_KERMIT
int kermit_main(Transfer &t) { return absent(t); }
#endif
