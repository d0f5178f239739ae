#!/usr/bin/env python3
"""A ZMODEM download that the host stops in the middle of the file, ended by closing the transfer
dialog (the transfer ends, the program stays) and by SIGTERM (the program ends), promptly, with
the part of the file received so far left on disk.

usage: program_transfer_end.py WINORX
"""
import os
import signal
import time

from program_harness import Session, check, main, wait_until


def stalled_sender(program, directory):
    """sz of a large file through the fault relay, which holds every byte after the first 200 KB."""
    relay = os.path.join(os.path.dirname(os.path.abspath(program)), 'fault-relay')
    with open(os.path.join(directory, 'big.bin'), 'wb') as f:
        f.write(os.urandom(2 << 20))
    return (f"pty:exec '{relay}' --skip 200000 --delay 1 --delay-ms 60000 stdio: "
            f"\"pty:cd '{directory}' && exec sz -q big.bin\"")


def download_until_stalled(s, program):
    s.start(program)
    dialog = wait_until(lambda: s.find_window('^Zmodem Download'), 10, 'the dialog the host started')
    s.focus(dialog)
    s.key('Return')
    received = os.path.join(s.dir, 'in', 'big.bin')
    wait_until(lambda: os.path.exists(received) and os.path.getsize(received) > 0, 10, 'the first data')
    time.sleep(1.0)
    return dialog


def test(program):
    for how in ('close', 'SIGTERM'):
        with Session('program_transfer_end', glb='hello=off\nautostart=on\n') as s:
            os.makedirs(os.path.join(s.dir, 'in'))
            s.com1 = stalled_sender(program, s.dir)
            s.extra_env = {'DOWNLOAD_DIR': os.path.join(s.dir, 'in')}
            dialog = download_until_stalled(s, program)
            start = time.monotonic()
            if how == 'close':
                s.close_window(dialog)
                wait_until(lambda: s.find_window('Transfer Failed|^ORX$') or not s.find_window('^Zmodem Download'), 8,
                           'the transfer to end after closing its dialog')
                check(s.program.poll() is None, 'closing the transfer dialog ended the program')
            else:
                s.program.send_signal(signal.SIGTERM)
                wait_until(lambda: s.program.poll() is not None, 8, 'the program to end after SIGTERM')
            check(time.monotonic() - start < 8, f'{how} took {time.monotonic() - start:.1f} s')
            check(os.path.getsize(os.path.join(s.dir, 'in', 'big.bin')) > 0, f'{how}: the partial file is gone')


if __name__ == '__main__':
    main(test, 'sz')
