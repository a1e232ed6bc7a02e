"""Waits that could hold a run without end, through the real program run as a CGI process: a
catalog that is locked by a writer (before the request or during it), a catalog server that accepts
and stays silent, one that cannot encrypt the login, and one whose certificate no trusted authority
signed. Each run answers within the "db timeout" setting plus its drawing, writes one line for the
catalog time spent, and no catalog server ever receives the password."""

import os
import socket
import sqlite3
import ssl
import struct
import subprocess
import sys
import tempfile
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


class LoopbackServer:
    """A server on a free port of 127.0.0.1 that serves each connection on a thread of its own
    (`client`, which a subclass writes) until it is stopped."""

    def __init__(self):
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


class CatalogServer(LoopbackServer):
    """A catalog server on 127.0.0.1 that keeps all it receives. `encryption` None stays silent;
    otherwise the first packet of each connection gets a pre-login answer with that encryption
    byte, and then silence."""

    def __init__(self, encryption=None):
        self.encryption = encryption
        super().__init__()

    def answer(self):
        return prelogin_answer(self.encryption)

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


def tds_packet(kind, payload):
    return struct.pack(">BBHHBB", kind, 1, 8 + len(payload), 0, 1, 0) + payload


def prelogin_answer(encryption):
    payload = struct.pack(">BHHBHHB", 0, 11, 6, 1, 17, 1, 0xFF)
    payload += bytes([15, 0, 0x07, 0xD0, 0, 0, encryption])
    return tds_packet(4, payload)


class Certificates:
    """Two authorities made with openssl for this run, and a certificate for 127.0.0.1 that the
    first one signed."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="flyermill-certs-")
        for name in ("ca", "other-ca"):
            self.openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                         "-nodes", "-days", "2", "-subj", "/CN=Flyermill test " + name,
                         "-keyout", self.path(name + ".key"), "-out", self.path(name + ".pem"))
        self.openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                     "-subj", "/CN=127.0.0.1", "-keyout", self.path("server.key"),
                     "-out", self.path("server.csr"))
        with open(self.path("server.ext"), "w") as f:
            f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
        self.openssl("x509", "-req", "-in", self.path("server.csr"), "-CA", self.path("ca.pem"),
                     "-CAkey", self.path("ca.key"), "-CAcreateserial", "-days", "2",
                     "-extfile", self.path("server.ext"), "-out", self.path("server.pem"))

    def path(self, name):
        return os.path.join(self.folder, name)

    def openssl(self, *args):
        subprocess.run(["openssl"] + list(args), check=True, capture_output=True, timeout=60)

    def remove(self):
        for name in os.listdir(self.folder):
            os.remove(self.path(name))
        os.rmdir(self.folder)


class TlsCatalogServer(LoopbackServer):
    """A catalog server on 127.0.0.1 that answers the pre-login with encryption on, speaks TLS
    (1.2, as SQL Server does) inside the pre-login packets with the certificate given, and then
    reads what the client sends through TLS. It keeps every byte it receives, the number of TLS
    handshakes completed, and the packets that arrived through TLS after them: a login (packet type
    16) among those is where it stops."""

    def __init__(self, certificate, key):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.maximum_version = ssl.TLSVersion.TLSv1_2
        self.context.load_cert_chain(certificate, key)
        self.handshakes = 0
        self.encrypted_packets = []
        super().__init__()

    def recv_exact(self, conn, count):
        data = b""
        deadline = time.monotonic() + 10
        while len(data) < count and not self.stopped and time.monotonic() < deadline:
            try:
                chunk = conn.recv(count - len(data))
            except socket.timeout:
                continue
            if not chunk:
                break
            data += chunk
            with self.lock:
                self.received += chunk
        if len(data) < count:
            raise ConnectionError("client went away")
        return data

    def read_packet(self, conn):
        head = self.recv_exact(conn, 8)
        kind, _, length = struct.unpack(">BBH", head[:4])
        return kind, self.recv_exact(conn, length - 8)

    def client(self, conn):
        conn.settimeout(0.2)
        try:
            kind, _ = self.read_packet(conn)
            if kind != 0x12:
                return
            conn.sendall(prelogin_answer(1))
            incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
            tls = self.context.wrap_bio(incoming, outgoing, server_side=True)
            done = False
            while not done:
                # The handshake travels inside pre-login packets.
                _, payload = self.read_packet(conn)
                incoming.write(payload)
                try:
                    tls.do_handshake()
                    done = True
                except ssl.SSLWantReadError:
                    pass
                answer = outgoing.read()
                if answer:
                    conn.sendall(tds_packet(0x12, answer))
            with self.lock:
                self.handshakes += 1
            # Then TLS records travel bare, and TDS packets inside them.
            plain = b""
            deadline = time.monotonic() + 10
            while len(plain) < 8 and not self.stopped and time.monotonic() < deadline:
                try:
                    chunk = conn.recv(65536)
                except socket.timeout:
                    continue
                if not chunk:
                    break
                with self.lock:
                    self.received += chunk
                incoming.write(chunk)
                try:
                    plain += tls.read()
                except ssl.SSLWantReadError:
                    pass
            if plain:
                with self.lock:
                    self.encrypted_packets.append(plain)
        except (ConnectionError, OSError, ssl.SSLError):
            pass
        finally:
            conn.close()

    def logins(self):
        with self.lock:
            return [p for p in self.encrypted_packets if p[0] == 0x10]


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

    def test_lock_taken_during_the_request_costs_it_its_timeout_at_most(self):
        # The listing is named by its id, so that the lock can come after that first lookup,
        # between lookups, or in the middle of one; a writer then holds it to the end.
        query = "id=A123&brochure=brochure1.htm&template=1"
        folder = self.folder()
        start = time.monotonic()
        done = folder.get(query, timeout=LIMIT + DRAWING + 30)
        free = time.monotonic() - start
        self.assertIn(b"Content-Type: image/jpeg", done.stdout[:300])
        for delay in (0.02, 0.06, 0.1, 0.15, 0.2, 0.3, 0.5):
            with self.subTest(delay=delay):
                for log in (".log", ".err.log"):
                    if os.path.exists(os.path.join(folder.path, folder.stem + log)):
                        os.remove(os.path.join(folder.path, folder.stem + log))
                locked = threading.Event()
                release = threading.Event()

                def writer():
                    time.sleep(delay)
                    db = sqlite3.connect(folder.catalog, timeout=10, isolation_level=None)
                    db.execute("BEGIN EXCLUSIVE")
                    locked.set()
                    release.wait(LIMIT + DRAWING + 30)
                    db.execute("ROLLBACK")
                    db.close()

                thread = threading.Thread(target=writer)
                start = time.monotonic()
                thread.start()
                try:
                    done = folder.get(query, timeout=LIMIT + DRAWING + 30)
                    took = time.monotonic() - start
                finally:
                    release.set()
                    thread.join()
                print("lock after %.2f s: %.2f s (%.2f s without)" % (delay, took, free),
                      file=sys.stderr)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertLess(took, LIMIT + 1 + free)
                messages = folder.db_log_messages(self) + [
                    number + ":" + message for number, message in folder.log_entries(self)]
                timeouts = [m for m in messages if "-2147217871:Timeout expired" in m]
                if took < LIMIT - 0.5:
                    # The lock came after the last lookup: the brochure was made.
                    self.assertEqual(timeouts, [], messages)
                    continue
                # Waiting for the lock is the catalog's time running out, said by the time-out
                # line once, not by the driver's "database is locked" as the drawing's end.
                self.assertEqual(len(timeouts), 1, messages)
                self.assertEqual([m for m in messages if m.startswith("5:")], [], messages)
                self.assertEqual(folder.temp_files(), [])

    def test_set_up_mistakes_fail_at_once_with_a_line_that_names_them(self):
        # A listing that exists, named by its id: a catalog that cannot be read must not make it
        # a listing that does not exist.
        query = "id=A123&brochure=brochure1.htm&template=1"
        cases = [  # settings, catalog file removed, the line that names the mistake
            ({"db provider": "sqllite"}, False,
             ("error", "0", 'Unusable db provider setting "sqllite": no catalog is read '
                            "(give sqlserver or sqlite)")),
            ({"db timeout": "20"}, True,
             ("catalog", None, "DATABASE failed to OPEN [KOVA] (53:File not found: the catalog "
                               "file %s does not exist)")),
        ]
        for settings, remove_catalog, (log, number, line) in cases:
            with self.subTest(settings=settings):
                folder = self.folder(**settings)
                if remove_catalog:
                    os.remove(folder.catalog)
                    line = line % folder.catalog
                start = time.monotonic()
                done = folder.get(query, timeout=LIMIT + DRAWING + 30)
                took = time.monotonic() - start
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertLess(took, 2)
                self.assertEqual(done.stdout, e2e.REDIRECT)
                entries = folder.log_entries(self)
                catalog_lines = folder.db_log_messages(self)
                if log == "error":
                    self.assertIn((number, line), entries)
                    self.assertEqual(catalog_lines, [])  # no catalog attempt at all
                else:
                    self.assertEqual(catalog_lines, [line])
                stderr = done.stderr.decode("utf-8", "replace")
                self.assertNotIn("(not found)", stderr)
                if remove_catalog:
                    self.assertIn("listing id A123 (catalog could not be read)", stderr)
                    self.assertFalse(os.path.exists(folder.catalog))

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

    def test_certificate_is_checked_against_the_db_ca_file(self):
        certs = Certificates()
        self.addCleanup(certs.remove)
        user = b"flyer"
        # (db ca file, whether the stand-in gets the login through TLS). Without authorities
        # FreeTDS checks no certificate, so a stand-in with any certificate gets the login: that
        # is what the setting is for.
        cases = [(None, True), ("ca.pem", True), ("other-ca.pem", False)]
        for ca, gets_login in cases:
            with self.subTest(ca=ca):
                server = TlsCatalogServer(certs.path("server.pem"), certs.path("server.key"))
                self.addCleanup(server.stop)
                settings = {"db provider": "sqlserver",
                            "db server": "127.0.0.1,%d" % server.port,
                            "db user": user.decode(), "db password": SECRET}
                if ca:
                    settings["db ca file"] = certs.path(ca)
                folder = self.ask_stand_in(server, settings)
                logins = server.logins()
                if gets_login:
                    self.assertGreaterEqual(server.handshakes, 1)
                    self.assertTrue(logins, server.encrypted_packets)
                    self.assertIn(user.decode().encode("utf-16-le"), logins[0])
                else:
                    # Refused in the handshake, before anything but the pre-login and the
                    # handshake's first message was sent.
                    self.assertEqual(server.handshakes, 0)
                    self.assertEqual(server.encrypted_packets, [])
                    self.assertNotIn(user.decode().encode("utf-16-le"), server.received)
                # The configuration written for FreeTDS does not stay behind.
                self.assertEqual([n for n in os.listdir(folder.tmp) if "tds" in n], [])

    def test_server_that_cannot_encrypt_never_gets_the_login(self):
        server = CatalogServer(encryption=2)
        self.addCleanup(server.stop)
        self.ask_stand_in(server, {"db provider": "sqlserver",
                                   "db server": "127.0.0.1,%d" % server.port,
                                   "db user": "flyer", "db password": SECRET})

    def ask_stand_in(self, server, settings):
        """One request against the stand-in `server`: it ends within the allowance, the server
        heard from the program, and the password is in none of the bytes it received."""
        folder = self.folder(**settings)
        start = time.monotonic()
        done = folder.get(QUERY, timeout=LIMIT + DRAWING + 30)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertLess(time.monotonic() - start, LIMIT + DRAWING)
        self.assertTrue(server.received)
        for form in password_forms(SECRET):
            self.assertNotIn(form, server.received)
        return folder


if __name__ == "__main__":
    unittest.main()
