// kermit_transfer on the serial port: the engine over the comm-driver line, reporting to the dialog.
#include "transfer/kermit/kermit.h"

#include "transfer/comm_line.h"
#include "transfer/dialog_report.h"
#include "transfer/kermit/session.h"
#include "transfer/result.h"

int kermit_transfer(Window dialog, int command, const char *local, const char *remote, bool typed)
{
    transfer::CommLine line;
    transfer::DialogReport report(dialog);
    return transfer::result_number(kermit::run_kermit(line, report, dialog, command, local, remote, typed));
}
