// The protocols of orx-transfer; each is `int NAME_main(Transfer &t)`, returning the exit status.
#pragma once

#include "tools/orx-transfer/common.h"

int xmodem_main(Transfer &t);
int ymodem_main(Transfer &t);
int kermit_main(Transfer &t);
int bplus_main(Transfer &t);
int zmodem_main(Transfer &t);
