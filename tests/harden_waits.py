"""Waits that could hold a run without end, through the real program run as a CGI process: a
catalog that is locked by a writer, a catalog server that accepts and stays silent, and one that
cannot encrypt the login. Each run answers within the "db timeout" setting plus its drawing, writes
one line for the catalog time spent, and no catalog server ever receives the password."""

import os
import socket
import sqlite3
import struct
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
import harden_support as hs  # noqa: E402

QUERY = "xlid=98765&brochure=brochure1.htm&template=1"
SECRET = "Pw-N0t-0n-7he-W1re"
LIMIT = 3  # the db timeout of these runs, in seconds
# What a run may take beyond the catalog's time: its drawing (slower in a sanitizer build).
DRAWING = 20


def password_forms(password):
    """The password as written, as UTF-16, and as the older login scrambles it."""
    utf16 = password.encode("utf-16-le")
    scrambled = bytes((((b << 4) & 0xF0) | (b >> 4)) ^ 0xA5 for b in utf16)
    return [password.encode(), utf16, scrambled]


class CatalogServer:
    """A catalog server on 127.0.0.1 that keeps all it receives. `encryption` None stays silent;
    otherwise the first packet of each connection gets a pre-login answer with that encryption
    byte, and then silence."""

    def __init__(self, encryption=None):
        self.encryption = encryption
        self.received = b""
        self.lock = threading.Lock()
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.stopped = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def answer(self):
        payload = struct.pack(">BHHBHHB", 0, 11, 6, 1, 17, 1, 0xFF)
        payload += bytes([15, 0, 0x07, 0xD0, 0, 0, self.encryption])
        return struct.pack(">BBHHBB", 4, 1, 8 + len(payload), 0, 1, 0) + payload

    def client(self, conn):
        conn.settimeout(0.2)
        answered = False
        while not self.stopped:
            try:
                data = conn.recv(65536)
            except socket.timeout:
                continue
            except OSError:
                break
            if not data:
                break
            with self.lock:
                self.received += data
            if self.encryption is not None and not answered:
                answered = True
                conn.sendall(self.answer())
        conn.close()

    def serve(self):
        while not self.stopped:
            try:
                conn, _ = self.sock.accept()
            except socket.timeout:
                continue
            threading.Thread(target=self.client, args=(conn,), daemon=True).start()

    def stop(self):
        self.stopped = True
        self.thread.join()
        self.sock.close()


class WaitTest(unittest.TestCase):
    def folder(self, **extra):
        settings = dict(e2e.SETTINGS)
        settings["db timeout"] = str(LIMIT)
        settings.update(extra)
        folder = hs.SampleFolder(settings=settings)
        self.addCleanup(folder.remove)
        return folder

    def timed_run(self, folder):
        start = time.monotonic()
        done = folder.get(QUERY, timeout=LIMIT + DRAWING + 30)
        took = time.monotonic() - start
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertGreaterEqual(took, LIMIT - 0.5)  # it did wait for the catalog
        self.assertLess(took, LIMIT + DRAWING)
        head, body = hs.split_answer(done.stdout)
        self.assertTrue(head + b"\r\n\r\n" == e2e.REDIRECT or
                        (b"Content-Type: image/jpeg" in head and hs.is_whole_jpeg(body)), head)
        # One line says the catalog time is spent: in the database log when a connection could
        # not be opened in time, in the error log when a statement found it spent.
        messages = folder.db_log_messages(self) + [
            number + ":" + message for number, message in folder.log_entries(self)]
        timeouts = [m for m in messages if "-2147217871:Timeout expired" in m]
        self.assertEqual(len(timeouts), 1, messages)
        self.assertEqual(folder.temp_files(), [])
        return took

    def test_locked_catalog_costs_a_run_its_timeout(self):
        folder = self.folder()
        writer = sqlite3.connect(folder.catalog, timeout=0, isolation_level=None)
        writer.execute("BEGIN EXCLUSIVE")
        writer.execute("UPDATE property SET city=city")
        try:
            took = self.timed_run(folder)
        finally:
            writer.execute("ROLLBACK")
            writer.close()
        print("locked catalog: %.2f s" % took, file=sys.stderr)

    def test_silent_catalog_server_costs_a_run_its_timeout_and_never_sees_the_password(self):
        server = CatalogServer()
        self.addCleanup(server.stop)
        folder = self.folder(**{"db provider": "sqlserver", "db server": "127.0.0.1,%d" % server.port,
                                "db user": "flyer", "db password": SECRET})
        took = self.timed_run(folder)
        print("silent catalog server: %.2f s" % took, file=sys.stderr)
        self.assertTrue(server.received)
        for form in password_forms(SECRET):
            self.assertNotIn(form, server.received)

    def test_server_that_cannot_encrypt_never_gets_the_login(self):
        server = CatalogServer(encryption=2)
        self.addCleanup(server.stop)
        folder = self.folder(**{"db provider": "sqlserver", "db server": "127.0.0.1,%d" % server.port,
                                "db user": "flyer", "db password": SECRET})
        start = time.monotonic()
        done = folder.get(QUERY, timeout=LIMIT + DRAWING + 30)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertLess(time.monotonic() - start, LIMIT + DRAWING)
        self.assertTrue(server.received)
        for form in password_forms(SECRET):
            self.assertNotIn(form, server.received)


if __name__ == "__main__":
    unittest.main()
