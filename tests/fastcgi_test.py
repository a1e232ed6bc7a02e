"""The program as a persistent FastCGI worker against the same program as a CGI process.

One table of requests runs both ways on the same program folder: the answers, the files written
and the error-log lines (dates aside) must be the same. The worker listens on a unix socket in a
temporary folder and is driven by cgi-fcgi (Debian's libfcgi-bin), a real FastCGI client, with
the CGI environment and the body on its standard input. Then what one request does must not
reach the next, a replaced file must be seen on the next request, and SIGTERM must let the
request in progress finish."""

import os
import shutil
import signal
import socket
import struct
import sqlite3
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
import harden_support as hs  # noqa: E402

LAYOUT_01 = "id=A123&brochure=brochure1.htm&template=1"
LAYOUT_02 = "id=B777&brochure=brochure1.htm&template=2"
# A brochure data file that puts a photo in a box the layouts do not have: the drawing ends in a
# run-time failure and the answer is the warning redirect.
BROKEN = "id=A123&brochure=broken.htm&template=2"

MULTIPART = (
    b"--FmBoundary\r\n"
    b"Content-Disposition: form-data; name=\"id\"\r\n\r\nB777\r\n"
    b"--FmBoundary\r\n"
    b"Content-Disposition: form-data; name=\"brochure\"\r\n\r\nbrochure1.htm\r\n"
    b"--FmBoundary\r\n"
    b"Content-Disposition: form-data; name=\"template\"\r\n\r\n2\r\n"
    b"--FmBoundary--\r\n")


def get(query):
    return {"REQUEST_METHOD": "GET", "QUERY_STRING": query}, b""


def post_form(body, query=""):
    return ({"REQUEST_METHOD": "POST", "QUERY_STRING": query, "CONTENT_LENGTH": str(len(body)),
             "CONTENT_TYPE": "application/x-www-form-urlencoded"}, body)


def post_multipart(body):
    return ({"REQUEST_METHOD": "POST", "CONTENT_LENGTH": str(len(body)),
             "CONTENT_TYPE": "multipart/form-data; boundary=FmBoundary"}, body)


def request_env(env):
    full = {"GATEWAY_INTERFACE": "CGI/1.1", "SERVER_PROTOCOL": "HTTP/1.1",
            "SERVER_NAME": "127.0.0.1", "SCRIPT_NAME": "/cgi-bin/flyermill"}
    full.update(env)
    return full


def fcgi_record(kind, request_id, content):
    """One FastCGI record (version 1), padded to a multiple of 8 bytes."""
    padding = -len(content) % 8
    return (struct.pack(">BBHHBx", 1, kind, request_id, len(content), padding) + content
            + b"\0" * padding)


def fcgi_pair(name, value):
    def length(n):
        return struct.pack(">B", n) if n < 128 else struct.pack(">I", n | 0x80000000)
    return length(len(name)) + length(len(value)) + name + value


def fcgi_ask_on(sock, request_id, env, body=b""):
    """Sends one request on an open connection, asking the worker to keep it open (as nginx's
    fastcgi_keep_conn does), and reads the answer's standard output up to the request's end."""
    params = b"".join(fcgi_pair(k.encode(), v.encode()) for k, v in request_env(env).items())
    # BEGIN_REQUEST: role 1 (responder), flags 1 (keep the connection).
    out = fcgi_record(1, request_id, struct.pack(">HB5x", 1, 1))
    out += fcgi_record(4, request_id, params) + fcgi_record(4, request_id, b"")
    if body:
        out += fcgi_record(5, request_id, body)
    out += fcgi_record(5, request_id, b"")
    sock.sendall(out)
    answer, pending = b"", b""
    while True:
        while len(pending) < 8:
            more = sock.recv(65536)
            if not more:
                raise RuntimeError("the worker closed the connection")
            pending += more
        _, kind, _, length, padding = struct.unpack(">BBHHBx", pending[:8])
        while len(pending) < 8 + length + padding:
            more = sock.recv(65536)
            if not more:
                raise RuntimeError("the worker closed the connection mid-record")
            pending += more
        content, pending = pending[8:8 + length], pending[8 + length + padding:]
        if kind == 6:  # STDOUT
            answer += content
        elif kind == 3:  # END_REQUEST
            return answer


class Worker:
    """The program started with --fastcgi on a unix socket of its own temporary folder."""

    def __init__(self, program, folder):
        self.socket = os.path.join(folder, "worker.sock")
        env = {"PATH": "/usr/bin:/bin"}
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TMPDIR"):
            if key in os.environ:
                env[key] = os.environ[key]
        self.stderr = open(os.path.join(folder, "worker.stderr"), "w+b")
        self.process = subprocess.Popen([program, "--fastcgi", self.socket], env=env, cwd="/",
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr)
        for _ in range(100):  # 0.05 s apart
            if os.path.exists(self.socket) or self.process.poll() is not None:
                break
            time.sleep(0.05)
        if not os.path.exists(self.socket):
            self.stop()
            raise RuntimeError("worker did not listen: %r" % self.errors())

    def command(self):
        return ["cgi-fcgi", "-bind", "-connect", self.socket]

    def ask(self, env, body=b""):
        done = subprocess.run(self.command(), env=request_env(env), input=body,
                              capture_output=True, timeout=60)
        return done.stdout

    def start(self, env):
        """A request whose body the caller sends: the running client."""
        return subprocess.Popen(self.command(), env=request_env(env), stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def errors(self):
        self.stderr.seek(0)
        return self.stderr.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
        self.stderr.close()


class FastCgiTest(unittest.TestCase):
    def setUp(self):
        self.folder = hs.SampleFolder()
        self.addCleanup(self.folder.remove)
        self.catalog = self.folder.catalog
        with open(self.path("docs", "property", "65", "98765", "broken.htm"), "w") as f:
            f.write('<input type="hidden" name="map1" value="1">\r\n'
                    '<input type="hidden" name="ind1" value="6">\r\n')
        self.settings = dict(e2e.SETTINGS)
        self.write_settings(self.settings)
        self.worker = Worker(self.folder.program, self.folder.root)
        self.addCleanup(self.worker.stop)

    def path(self, *parts):
        return os.path.join(self.folder.path, *parts)

    def write_settings(self, settings, age=100):
        """Writes the settings file dated `age` seconds back, as a file written a while ago."""
        self.folder.write_settings(settings)
        ini = self.path(self.folder.stem + ".ini")
        then = time.time() - age
        os.utime(ini, (then, then))

    def cgi(self, env, body=b""):
        done = e2e.run_cgi(self.folder.program, env, body)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def written(self):
        """Every file under the brochure and temporary folders, by path, with its bytes."""
        found = {}
        for top in ("brochures", "tmp"):
            for root, _, files in os.walk(self.path(top)):
                for name in files:
                    if name.startswith(".flyermill-fonts-") or name == ".keep":
                        continue
                    full = os.path.join(root, name)
                    with open(full, "rb") as f:
                        found[os.path.relpath(full, self.folder.path)] = f.read()
        return found

    def clear_written(self):
        for root, _, files in os.walk(self.path("brochures")):
            for name in files:
                os.remove(os.path.join(root, name))

    def run_way(self, ask, env, body):
        """One request one way: (answer, files written, log entries it added)."""
        self.clear_written()
        before = len(self.folder.log_entries(self))
        answer = ask(env, body)
        return answer, self.written(), self.folder.log_entries(self)[before:]

    def assert_same_both_ways(self, name, env, body=b""):
        cgi = self.run_way(self.cgi, env, body)
        worker = self.run_way(self.worker.ask, env, body)
        self.assertTrue(worker[0] == cgi[0], "%s: answer %r, not %r" % (name, worker[0][:100],
                                                                           cgi[0][:100]))
        self.assertEqual(sorted(worker[1]), sorted(cgi[1]), name + ": files written")
        for path in cgi[1]:
            self.assertTrue(worker[1][path] == cgi[1][path], name + ": " + path)
        self.assertEqual(worker[2], cgi[2], name + ": log lines")
        return cgi[0]

    def test_every_request_answers_writes_and_logs_as_the_cgi_program(self):
        photo = self.path("wwwroot", "photo", "65", "98765-2.jpg")
        ini_settings = dict(self.settings)
        del ini_settings["doc path"]

        def bad_photo():
            with open(photo, "wb") as f:
                f.write(b"\xff\xd8 not a picture")

        def settings_error():
            self.write_settings(ini_settings)

        def restore():
            shutil.copy2(os.path.join(os.environ["FLYERMILL_SOURCE_DIR"], "sample", "site",
                                      "wwwroot", "photo", "65", "98765-2.jpg"), photo)
            self.write_settings(self.settings)

        cases = [
            ("GET, layout 01", get(LAYOUT_01), None, b"Content-Type: image/jpeg"),
            ("GET, layout 02", get(LAYOUT_02), None, b"Content-Type: image/jpeg"),
            ("URL-encoded POST", post_form(b"id=A123&brochure=brochure1.htm", "template=1"),
             None, b"Content-Type: image/jpeg"),
            ("multipart POST", post_multipart(MULTIPART), None, b"Content-Type: image/jpeg"),
            ("switches", get(LAYOUT_02 + "&agentinfo=1&hide_net_info=1&debug=1"), None,
             b"Content-Type: image/jpeg"),
            ("missing listing", get("xlid=5&brochure=brochure1.htm&template=2"), None,
             b"Content-Type: image/jpeg"),
            ("drawing fails: warning redirect", get(BROKEN), None, e2e.REDIRECT),
            ("bad photo", get(LAYOUT_01), bad_photo, b"Content-Type: image/jpeg"),
            ("settings error", get(LAYOUT_01), settings_error, b""),
            ("body too large", (post_form(b"id=A123")[0] | {"CONTENT_LENGTH": "99999999"},
                                b"id=A123"), None, b"Content-Type: image/jpeg"),
        ]
        for name, request, prepare, starts in cases:
            with self.subTest(name):
                env, body = request
                if prepare:
                    prepare()
                try:
                    answer = self.assert_same_both_ways(name, env, body)
                finally:
                    restore()
                self.assertTrue(answer.startswith(starts), "%s: %r" % (name, answer[:80]))
        # The bad photo and the settings failure each left their line.
        log = self.folder.error_log()
        self.assertIn(b"481:\tInvalid picture: " + photo.encode(), log)
        self.assertIn(b"No Doc Path setting in INI file", log)

    def test_nothing_of_a_request_reaches_the_next(self):
        plain = self.cgi(*get(LAYOUT_02))
        oversized = post_form(b"id=B777")[0] | {"CONTENT_LENGTH": "99999999"}
        ini = self.path(self.folder.stem + ".ini")
        followers = [
            ("switches", lambda: self.worker.ask(*get(
                LAYOUT_02 + "&agentinfo=1&hide_net_info=1&debug=1"))),
            ("other layout and listing", lambda: self.worker.ask(*get(
                "id=D314&brochure=brochure1.htm&template=1"))),
            ("multipart POST of other values", lambda: self.worker.ask(*post_multipart(
                MULTIPART.replace(b"B777", b"E602").replace(b"\r\n2\r\n", b"\r\n1\r\n")))),
            ("missing listing", lambda: self.worker.ask(*get("xlid=5&template=2"))),
            ("body refused", lambda: self.worker.ask(oversized, b"")),
            ("body cut short", lambda: self.worker.ask(
                post_form(b"")[0] | {"CONTENT_LENGTH": "5000"}, b"id=E602&template=1")),
            ("settings missing", lambda: (os.rename(ini, ini + ".away"),
                                          self.worker.ask(*get(LAYOUT_01)),
                                          os.rename(ini + ".away", ini))),
        ]
        for name, first in followers:
            with self.subTest(name):
                first()
                self.assertTrue(self.worker.ask(*get(LAYOUT_02)) == plain)
        self.assertIsNone(self.worker.process.poll(), self.worker.errors())

    def test_replaced_files_are_seen_on_the_next_request(self):
        self.assertTrue(self.worker.ask(*get(LAYOUT_01)).startswith(b"Content-Type: image/jpeg"))

        # A layout background replaced by another picture under the same name.
        background = self.path("template01.jpg")
        before = self.worker.ask(*get(LAYOUT_01))
        subprocess.run(["convert", background, "-negate", "-quality", "90", background + ".new"],
                       check=True, timeout=60)
        os.rename(background + ".new", background)
        after = self.worker.ask(*get(LAYOUT_01))
        self.assertTrue(after != before)
        self.assertTrue(after == self.cgi(*get(LAYOUT_01)))

        # A layout picture (the feature heading) written over in place.
        heading = self.path("features.gif")
        subprocess.run(["convert", heading, "-negate", heading + ".new"], check=True, timeout=60)
        with open(heading + ".new", "rb") as new, open(heading, "r+b") as old:
            old.write(new.read())
            old.truncate()
        os.remove(heading + ".new")
        again = self.worker.ask(*get(LAYOUT_01))
        self.assertTrue(again != after)
        self.assertTrue(again == self.cgi(*get(LAYOUT_01)))

        # The settings file replaced by one of the same size: another site name in the redirect.
        missing = get(BROKEN)
        self.assertTrue(b"www.example-homes.com" in self.worker.ask(*missing))
        self.write_settings(dict(self.settings, **{"site host": "example-house.com"}), age=50)
        self.assertTrue(b"www.example-house.com" in self.worker.ask(*missing))

        # The catalog replaced by another file with another street name for the listing.
        copy = self.catalog + ".new"
        shutil.copy2(self.catalog, copy)
        with sqlite3.connect(copy) as db:
            changed = db.execute("UPDATE property SET street_name='Quartermile' "
                                 "WHERE XLid=98765").rowcount
        self.assertEqual(changed, 1)
        os.rename(copy, self.catalog)
        moved = self.worker.ask(*get(LAYOUT_01))
        self.assertTrue(moved != again)
        self.assertTrue(moved == self.cgi(*get(LAYOUT_01)))
        self.assertIsNone(self.worker.process.poll(), self.worker.errors())

    def test_sigterm_lets_the_request_in_progress_finish(self):
        env, body = post_form(b"id=A123&brochure=brochure1.htm&template=1")
        expected = self.cgi(env, body)
        client = self.worker.start(env)
        client.stdin.write(body[:5])
        client.stdin.flush()
        time.sleep(0.5)  # the worker now waits for the rest of the body
        self.worker.process.send_signal(signal.SIGTERM)
        time.sleep(0.2)
        self.assertIsNone(self.worker.process.poll(), "the worker ended mid-request")
        out, _ = client.communicate(body[5:], timeout=60)
        self.assertTrue(out == expected, out[:100])
        self.assertEqual(self.worker.process.wait(timeout=10), 0)
        self.assertFalse(os.path.exists(self.worker.socket))

    def test_a_client_that_leaves_early_does_not_stop_the_worker(self):
        for _ in range(3):
            client = self.worker.start(get(LAYOUT_01)[0])
            client.stdin.close()
            time.sleep(0.02)
            client.kill()
            client.wait(timeout=10)
        self.assertTrue(self.worker.ask(*get(LAYOUT_02)) == self.cgi(*get(LAYOUT_02)))
        # The pictures of the abandoned requests were deleted all the same.
        self.assertEqual([n for n in self.written() if n.startswith("tmp")], [])

    def test_requests_on_a_connection_the_server_keeps_open(self):
        expected = [self.cgi(*get(LAYOUT_01)), self.cgi(*get(LAYOUT_02))]
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
            sock.settimeout(60)
            sock.connect(self.worker.socket)
            for n in range(4):
                answer = fcgi_ask_on(sock, n + 1, *get(LAYOUT_01 if n % 2 == 0 else LAYOUT_02))
                self.assertTrue(answer == expected[n % 2], "request %d: %r" % (n, answer[:80]))
            # Held open and idle, the connection does not keep SIGTERM from ending the worker.
            self.worker.process.send_signal(signal.SIGTERM)
            self.assertEqual(self.worker.process.wait(timeout=10), 0)

    def test_a_kept_idle_connection_does_not_keep_a_new_one_waiting(self):
        expected = self.cgi(*get(LAYOUT_02))
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as kept:
            kept.settimeout(60)
            kept.connect(self.worker.socket)
            self.assertTrue(fcgi_ask_on(kept, 1, *get(LAYOUT_02)) == expected)
            # The web server keeps that connection idle and opens new ones meanwhile.
            for _ in range(2):
                self.assertTrue(self.worker.ask(*get(LAYOUT_02)) == expected)
            self.assertTrue(fcgi_ask_on(kept, 2, *get(LAYOUT_02)) == expected)

    def test_a_kept_settings_file_logs_its_unusable_values_and_unknown_keys_at_every_request(self):
        self.write_settings(dict(self.settings, **{"db timeout": "soon", "write pdf": "maybe",
                                                   "web rot": "elsewhere/"}))
        lines = [("0", 'Unusable db timeout setting "soon": 20 seconds used (give seconds from 1 '
                       'to 3600)'),
                 ("0", 'Unknown setting "web rot": ignored (did you mean "web root"?)')]
        for n in range(1, 4):
            cgi = self.run_way(self.cgi, *get(BROKEN))
            worker = self.run_way(self.worker.ask, *get(BROKEN))
            self.assertEqual(worker[2], cgi[2], "request %d" % n)
            for line in lines:
                self.assertIn(line, worker[2])

    def test_the_worker_ends_after_its_number_of_requests(self):
        self.write_settings(dict(self.settings, **{"fastcgi max requests": "3"}), age=30)
        for _ in range(3):
            self.worker.ask(*get("xlid=5&template=2"))
        self.assertEqual(self.worker.process.wait(timeout=10), 0)


class StartTest(unittest.TestCase):
    """How the program decides between CGI and FastCGI."""

    def test_options_are_ignored_under_cgi_and_refused_addresses_say_why(self):
        folder = e2e.ProgramFolder()
        self.addCleanup(folder.remove)
        # A query's words without "=" reach the program as arguments: still the CGI answer.
        done = subprocess.run([folder.program, "--fastcgi", "/tmp/x.sock"],
                              env={"GATEWAY_INTERFACE": "CGI/1.1", "REQUEST_METHOD": "GET",
                                   "QUERY_STRING": "--fastcgi+/tmp/x.sock"},
                              capture_output=True, timeout=30, cwd="/")
        self.assertEqual(done.stdout, e2e.REDIRECT)
        self.assertFalse(os.path.exists("/tmp/x.sock"))
        for address in ("0.0.0.0:9000", "example.com:9000", "127.0.0.1:http", "relative.sock"):
            with self.subTest(address):
                done = subprocess.run([folder.program, "--fastcgi", address],
                                      env={"PATH": "/usr/bin:/bin"}, capture_output=True,
                                      timeout=30, cwd="/")
                self.assertEqual(done.returncode, 1)
                self.assertIn(b"flyermill: ", done.stderr)

    def test_a_listening_standard_input_makes_a_worker(self):
        folder = e2e.ProgramFolder()
        self.addCleanup(folder.remove)
        import socket
        sock_path = os.path.join(folder.root, "inherited.sock")
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(sock_path)
        listener.listen(8)
        worker = subprocess.Popen([folder.program], stdin=listener.fileno(),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  env={"PATH": "/usr/bin:/bin"}, cwd="/")
        listener.close()
        try:
            done = subprocess.run(["cgi-fcgi", "-bind", "-connect", sock_path],
                                  env=request_env({"REQUEST_METHOD": "GET",
                                                   "QUERY_STRING": "xlid=5"}),
                                  capture_output=True, timeout=30)
            self.assertEqual(done.stdout, e2e.REDIRECT)
        finally:
            worker.send_signal(signal.SIGTERM)
            self.assertEqual(worker.wait(timeout=10), 0)


if __name__ == "__main__":
    unittest.main()
