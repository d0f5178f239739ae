#!/usr/bin/env python3
"""B-Plus switched on in the real program, as a user meets it. A B-Plus host's whole start: Enter
typed to the host, which then asks ESC I for the identification, sends ENQ and starts its
download; the user presses Start in the dialog that opens, and the file must arrive under the
sender's name with the sender's bytes. And a host's sz still opens the ZMODEM download by itself.

usage: program_bplus.py WINORX BPLUS_HOST
"""
import os
import sys

from program_harness import Session, check, main, wait_until

SENT_NAME = 'Data-File.bin'


ZRQINIT = b'rz\r**\x18B00000000000000\r\x8a\x11'     # how lrzsz's sz begins


def switch_bplus_on(s):
    popup = s.open_menu('t')
    s.key('Up', 'Return')                           # the last item: B-Plus Protocol
    wait_until(lambda: popup not in {w for w, _ in s.windows()}, 5, 'the Transfer menu to close')


def host_start(program):
    host = sys.argv[2]
    with Session('program_bplus') as s:
        source = os.path.join(s.dir, 'source', SENT_NAME)
        os.mkdir(os.path.dirname(source))
        with open(source, 'wb') as f:
            f.write(os.urandom(20000))
        log = os.path.join(s.dir, 'host.log')
        s.com1 = f'pty:exec {host} --wait-for-cr --timeout 20 download {source} 2>{log}'
        s.start(program)
        switch_bplus_on(s)
        s.focus()
        s.key('Return')
        dialog = wait_until(lambda: s.find_window('^B-Plus Download$') or read(log), 15, 'the download dialog')
        check(not read(log), 'the host gave up: ' + read(log))
        s.focus(dialog)
        s.key('Return')                             # Start
        wait_until(lambda: read(log), 25, 'the host to end (it reports when it ends)')
        got = os.path.join(s.dir, SENT_NAME)
        check('identified: #IBX,AC,CA,SS7o,PB,PX,+' in read(log), 'no identification: ' + read(log))
        check('download complete' in read(log), 'the host did not finish: ' + read(log))
        check(os.path.exists(got), 'no %s among %s' % (SENT_NAME, sorted(os.listdir(s.dir))))
        with open(source, 'rb') as a, open(got, 'rb') as b:
            check(a.read() == b.read(), 'the file arrived changed')


def zmodem_autostart(program):
    with Session('program_bplus_zmodem') as s:
        s.start(program)
        switch_bplus_on(s)
        s.send(b'ready\r\n' + ZRQINIT)
        wait_until(lambda: s.find_window('^Zmodem Download$'), 10, 'the ZMODEM download to open by itself')


def test(program):
    host_start(program)
    zmodem_autostart(program)


def read(path):
    try:
        with open(path, errors='replace') as f:
            return f.read()
    except OSError:
        return ''


if __name__ == '__main__':
    main(test)
