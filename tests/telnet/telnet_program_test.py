#!/usr/bin/env python3
"""The real program on a telnet: line to a scripted telnet server on 127.0.0.1: the server's
login prompt is shown, the terminal type comes back, typed keys arrive, and F5 (Break) sends
IAC BREAK.

usage: telnet_program_test.py WINORX
"""
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'gui'))
from program_harness import Session, check, main, wait_until  # noqa: E402

IAC, DONT, DO, WONT, WILL, SB, SE, BRK = 255, 254, 253, 252, 251, 250, 240, 243
BINARY, ECHO, SGA, TTYPE, NAWS = 0, 1, 3, 24, 31
GREETING = bytes([IAC, WILL, ECHO, IAC, WILL, SGA, IAC, DO, SGA, IAC, WILL, BINARY, IAC, DO, BINARY,
                  IAC, DO, TTYPE, IAC, DO, NAWS, IAC, SB, TTYPE, 1, IAC, SE]) + b'\r\nWelcome\r\nlogin: '


class Server:
    """Accepts one connection, greets it, keeps what arrives and sends what it is given."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(('127.0.0.1', 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.received = b''
        self.conn = None
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        self.conn, _ = self.listener.accept()
        self.conn.sendall(GREETING)
        while True:
            data = self.conn.recv(4096)
            if not data:
                return
            self.received += data

    def wait_for(self, what, timeout=10):
        wait_until(lambda: what in self.received, timeout, repr(what))


def test(program):
    server = Server()
    with Session('telnet_program', com1=f'telnet:127.0.0.1:{server.port}') as s:
        s.start(program)
        server.wait_for(bytes([IAC, SB, TTYPE, 0]) + b'VT220' + bytes([IAC, SE]))
        server.wait_for(bytes([IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE]))
        # The prompt was taken in: the cursor stands after "login: " on the third line.
        server.conn.sendall(b'\x1b[6n')
        server.wait_for(b'\x1b[3;8R')
        s.save(s.settled_shot(), 'login')
        s.focus()
        start = len(server.received)
        s.type('guest')
        s.key('Return')
        wait_until(lambda: b'guest\r' in server.received[start:], 10, 'the typed name')
        s.key('F5')
        wait_until(lambda: bytes([IAC, BRK]) in server.received[start:], 10, 'IAC BREAK')
        check(bytes([IAC, WILL, ECHO]) not in server.received, 'the program offered to echo')


if __name__ == '__main__':
    main(test)
