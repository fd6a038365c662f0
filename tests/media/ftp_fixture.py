"""A small anonymous FTP server for the uploader's tests.

Usage: ftp_fixture.py HOST ROOT MODE [LIMIT]
  MODE  rw        writable root
        ro        read-only root
        silent    accepts connections and never greets
        throttle  writable, reads at most LIMIT bytes per second
        stall     writable, stops reading a data connection after LIMIT bytes
        endless   writable, but a name listing (NLST) never ends
        norename  writable, but every rename (RNFR) is refused
        noreplace writable, but a rename onto an existing file is refused
        noreplace-nodele    as noreplace, and every delete (DELE) is refused
        noreplace-nopart    as noreplace, and renaming a "*.part" file is refused
Listens on HOST port 21 and prints "ready" once it does.
"""
import socket
import sys
import time
import warnings

# Anonymous write access is what these tests want.
warnings.filterwarnings("ignore")

host, root, mode = sys.argv[1], sys.argv[2], sys.argv[3]
limit = int(sys.argv[4]) if len(sys.argv) > 4 else 0

if mode == "silent":
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((host, 21))
    s.listen(8)
    print("ready", flush=True)
    held = []
    while True:
        conn, _ = s.accept()
        held.append(conn)

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import BufferedIteratorProducer, DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer
import logging

logging.basicConfig(level=logging.CRITICAL)


class ThrottlingDTPHandler(DTPHandler):
    # Reads at most `limit` bytes per second, evenly: after every read it
    # pauses until the bytes so far fit the rate.
    def handle_read(self):
        if not hasattr(self, "began"):
            self.began = time.monotonic()
        super().handle_read()
        if self.receive and not self._closed:
            due = self.began + self.tot_bytes_received / limit
            ahead = due - time.monotonic()
            if ahead > 0:
                self.del_channel()
                self.ioloop.call_later(ahead, self.resume)

    handle_read_event = handle_read  # the base class binds its own

    def resume(self):
        if not self._closed:
            self.add_channel(events=self.ioloop.READ)


class StallingDTPHandler(DTPHandler):
    def handle_read(self):
        super().handle_read()
        if self.tot_bytes_received >= limit and not getattr(self, "stalled", False):
            self.stalled = True
            self.del_channel()

    handle_read_event = handle_read

class EndlessListingHandler(FTPHandler):
    # Streams "SSD" lines for as long as the client takes them.
    def ftp_NLST(self, path):
        def lines():
            while True:
                yield b"SSD\r\n" * 4096

        self.push_dtp_data(BufferedIteratorProducer(lines()), isproducer=True, cmd="NLST")
        return path


class RefusingHandler(FTPHandler):
    # Refuses the renames and deletes the mode names, as a server of its own
    # rules would.
    def ftp_RNFR(self, path):
        if mode == "norename" or (mode == "noreplace-nopart" and path.endswith(".part")):
            self.respond("550 Renaming refused.")
            return
        return super().ftp_RNFR(path)

    def ftp_RNTO(self, path):
        if mode.startswith("noreplace") and self._rnfr and self.fs.lexists(path):
            self._rnfr = None
            self.respond("550 Will not replace an existing file.")
            return
        return super().ftp_RNTO(path)

    def ftp_DELE(self, path):
        if mode == "noreplace-nodele":
            self.respond("550 Deleting refused.")
            return
        return super().ftp_DELE(path)


authorizer = DummyAuthorizer()
authorizer.add_anonymous(root, perm="elr" if mode == "ro" else "elradfmwMT")
handler = EndlessListingHandler if mode == "endless" else FTPHandler
if mode.startswith("no"):
    handler = RefusingHandler
handler.authorizer = authorizer
handler.passive_ports = None
if mode == "throttle":
    handler.dtp_handler = ThrottlingDTPHandler
elif mode == "stall":
    handler.dtp_handler = StallingDTPHandler

server = FTPServer((host, 21), handler)
print("ready", flush=True)
server.serve_forever()
