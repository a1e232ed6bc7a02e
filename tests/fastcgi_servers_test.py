"""The built program as a persistent FastCGI worker behind real web servers, each set up with the
recipe of docs/fastcgi.md ("Deployment") and started on 127.0.0.1 at a free port: nginx with
spawn-fcgi, lighttpd with mod_fastcgi, Apache with mod_fcgid. The requests are those of the
mod_cgi tests, against the sample site, and every answer is compared with the bytes the CGI
program gives for the same request. A worker killed in the middle of a request shows what each
server answers then, and whether it starts a new worker."""

import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
import harden_support as harden  # noqa: E402
from web_server_test import JPEG_BYTES  # noqa: E402

LISTING = 98765
# A brochure whose full-size picture cannot be saved (its name points into a folder that the
# brochure folder lacks) ends the drawing, and the request gets the warning redirect.
UNSAVABLE = ("warning redirect", "xlid=%d&brochure=nosuch/brochure1.htm&template=1" % LISTING)


def doc_blocks():
    """The fenced code blocks of docs/fastcgi.md's "Deployment" section, as (language, text)."""
    path = os.path.join(harden.source_dir(), "docs", "fastcgi.md")
    with open(path, encoding="utf-8") as f:
        doc = f.read()
    start = doc.index("\n## Deployment\n")
    end = doc.find("\n## ", start + 1)
    section = doc[start:end if end >= 0 else len(doc)]
    return re.findall(r"```(\w+)\n(.*?)```", section, re.S)


def doc_block(language, containing=""):
    for lang, text in doc_blocks():
        if lang == language and containing in text:
            return text
    raise AssertionError("docs/fastcgi.md has no %s block with %r" % (language, containing))


def sample_site():
    folder = harden.SampleFolder()
    data = os.path.join(folder.path, "docs", "property", str(LISTING % 100), str(LISTING))
    os.mkdir(os.path.join(data, "nosuch"))
    shutil.copy(os.path.join(data, "brochure1.htm"), os.path.join(data, "nosuch"))
    return folder


def processes_of(program):
    """The ids of the running processes whose program file is `program`."""
    pids = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                if os.readlink("/proc/%s/exe" % name) == program:
                    pids.append(int(name))
            except OSError:
                pass
    return pids


def kill_all(pids, sig=signal.SIGKILL):
    for pid in pids:
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            pass


class FastCgiServerTests:
    """The same requests through each server; subclasses start the server (and the worker where
    the server does not) from the doc's recipe, with `self.paths` put for the doc's paths."""

    # What the server answers for the request whose worker was killed, and whether a request
    # after it gets its picture (the server started a new worker) or the same failure.
    KILLED_STATUS = None
    RESTARTS = None
    # Whether the recipe also publishes the saved brochures at /brochures/.
    PUBLISHES = False

    @classmethod
    def setUpClass(cls):
        # The answers of the CGI program, from a sample folder of their own.
        reference = sample_site()
        try:
            cls.expected = {}
            queries = [q for _, _, _, q in e2e.server_requests("", "", LISTING)] + [UNSAVABLE[1]]
            for query in queries:
                done = reference.get(query)
                assert done.returncode == 0, done
                e2e.assert_only_log_copies(unittest.TestCase(), done.stderr)
                head, body = harden.split_answer(done.stdout)
                cls.expected[query] = (head, body)
            # A line may name a file of the folder: compared as the folder under test names it.
            cls.reference_path = reference.path
            cls.expected_log = reference.log_entries(unittest.TestCase())
            cls.expected_full_size = {}
            for layout in ("01", "02"):
                with open(reference.full_size(LISTING, layout=layout), "rb") as f:
                    cls.expected_full_size[layout] = f.read()
        finally:
            reference.remove()

    def setUp(self):
        self.folder = sample_site()
        self.addCleanup(self.folder.remove)
        self.state, self.htdocs = e2e.server_folders(self.folder)
        # lighttpd's upload folder as Debian makes it: www-data's, 0750.
        self.uploads = os.path.join(self.state, "uploads")
        os.mkdir(self.uploads, 0o750)
        if e2e.as_www_data():
            e2e.give_to(self.uploads, "www-data")
        self.paths = {"/srv/flyermill": self.folder.path, "/run/flyermill": self.state,
                      "/run/lighttpd": self.state, "/var/cache/lighttpd/uploads": self.uploads}
        self.port = e2e.free_port()
        # Workers left running by a server that did not stop them, or by spawn-fcgi.
        self.addCleanup(lambda: kill_all(processes_of(self.folder.program)))
        self.server = self.start()
        self.addCleanup(self.server.stop)
        self.url = "http://127.0.0.1:%d/cgi-bin/flyermill" % self.port
        self.upload = os.path.join(self.folder.root, "photo.JPG")
        with open(self.upload, "wb") as f:
            f.write(JPEG_BYTES)
        self.answer_path = os.path.join(self.folder.root, "answer.bin")

    def from_doc(self, text):
        for doc_path, here in self.paths.items():
            text = text.replace(doc_path, here)
        return text

    def server_log(self):
        with open(os.path.join(self.state, "error.log"), "rb") as f:
            return f.read().decode("latin-1")

    def request(self, url, *args):
        """(status, headers, body) of one request."""
        if os.path.exists(self.answer_path):
            os.remove(self.answer_path)
        status, headers = e2e.curl_headers(url, *args, body_path=self.answer_path)
        with open(self.answer_path, "rb") as f:
            return status, headers, f.read()

    def assert_answers_as_cgi(self, query, status, headers, body):
        head, expected = self.expected[query]
        if head.startswith(b"Status: 302"):
            self.assertEqual((status, headers.get("location")), (302, e2e.WARNING_ICON))
        else:
            self.assertIn(b"Content-Type: image/jpeg", head.split(b"\r\n"))
            self.assertEqual(status, 200)
            self.assertEqual(headers.get("content-type"), "image/jpeg")
            self.assertTrue(body == expected, "the picture differs from the CGI program's")

    def test_requests_answer_as_the_cgi_program(self):
        cases = e2e.server_requests(self.url, self.upload, LISTING)
        cases.append((UNSAVABLE[0], self.url + "?" + UNSAVABLE[1], [], UNSAVABLE[1]))
        # An upload above the servers' own default limits of a request body (nginx 1 MiB,
        # mod_fcgid 128 KiB) and below the program's: the recipes raise those limits.
        large = os.path.join(self.folder.root, "large.jpg")
        with open(large, "wb") as f:
            f.write(JPEG_BYTES[:-2] + bytes(3 << 20) + b"\xff\xd9")
        cases.append(("multipart POST of 3 MiB", self.url,
                      ["-F", "xlid=%d" % LISTING, "-F", "brochure=brochure1.htm",
                       "-F", "template=2", "-F", "photo=@%s;type=image/jpeg" % large],
                      "xlid=%d&brochure=brochure1.htm&template=2" % LISTING))
        for name, url, args, query in cases:
            with self.subTest(name):
                self.assert_answers_as_cgi(query, *self.request(url, *args))
        for layout in ("01", "02"):
            with open(self.folder.full_size(LISTING, layout=layout), "rb") as f:
                self.assertTrue(f.read() == self.expected_full_size[layout], layout)
        self.assertEqual(self.folder.temp_files(), [])
        if self.PUBLISHES:
            # The print shop's road: a saved brochure through the recipe's /brochures/.
            status, _, body = self.request("http://127.0.0.1:%d/brochures/%d/brochure1-01.jpg"
                                           % (self.port, LISTING))
            self.assertEqual(status, 200)
            self.assertTrue(body == self.expected_full_size["01"])
            # A brochure still being written (or left by a killed run) is not the print shop's.
            saving = os.path.join(self.folder.path, "brochures", ".saving")
            os.makedirs(saving, exist_ok=True)
            shutil.copy(self.folder.full_size(LISTING, layout="01"),
                        os.path.join(saving, "1234567.jpg"))
            status, _, body = self.request("http://127.0.0.1:%d/brochures/.saving/1234567.jpg"
                                           % self.port)
            self.assertIn(status, (403, 404))
        # The same lines in the error log as the CGI program wrote.
        self.assertEqual(self.folder.log_entries(self), [
            (number, message.replace(self.reference_path, self.folder.path))
            for number, message in self.expected_log])
        log = self.server_log()
        self.assertNotIn("malformed", log)
        self.assertNotIn("Sanitizer", log)
        # The failure's copy went through the request's error stream into the server's own log.
        nosuch = os.path.join(self.folder.path, "brochures", str(LISTING), "nosuch")
        self.assertIn("]: 75: Path/File access error (%s/: no such file or directory) [in "
                      "drawTemplate]; request GET %s; listing %d; file %s" % (
                          nosuch, UNSAVABLE[1], LISTING, nosuch), log)

    def test_only_the_program_is_run_and_its_folder_is_not_served(self):
        e2e.plant_and_probe(self, self.folder.path, "http://127.0.0.1:%d" % self.port)

    def test_worker_killed_in_a_request(self):
        query = "xlid=%d&brochure=brochure1.htm&template=2" % LISTING
        # The catalog made a named pipe: the worker that opens it waits inside the request, on
        # its first read, until the test writes, which lets the test kill it there and not a
        # moment too early. A server that starts its workers on demand starts one for it.
        catalog = os.path.join(self.folder.path, "db", "KOVA.db")
        os.rename(catalog, catalog + ".real")
        os.mkfifo(catalog, 0o666)
        answer = {}

        def held_request():
            answer["status"] = e2e.curl(self.url + "?" + query)[0]

        thread = threading.Thread(target=held_request)
        thread.start()
        writer = None
        try:
            # Opening the pipe's writing end without waiting succeeds once a worker has opened
            # the other end, that is, once it is inside the request.
            for _ in range(200):
                try:
                    writer = os.open(catalog, os.O_WRONLY | os.O_NONBLOCK)
                    break
                except OSError:
                    time.sleep(0.05)
            self.assertIsNotNone(writer, "no worker opened the catalog")
            workers = processes_of(self.folder.program)
            self.assertTrue(workers)
            kill_all(workers)
        finally:
            thread.join(timeout=60)
            if writer is not None:
                os.close(writer)
            os.replace(catalog + ".real", catalog)
        self.assertEqual(answer.get("status"), self.KILLED_STATUS)

        if self.RESTARTS:
            self.assert_answers_as_cgi(query, *self.request(self.url + "?" + query))
            self.assertTrue(set(processes_of(self.folder.program)).isdisjoint(workers))
        else:
            self.assertEqual(self.request(self.url + "?" + query)[0], self.KILLED_STATUS)
            self.assertEqual(processes_of(self.folder.program), [])
            self.restart_worker()
            self.assert_answers_as_cgi(query, *self.request(self.url + "?" + query))

    def test_worker_that_ends_after_its_requests(self):
        # Settings are read again when their file changes, so the limit holds from the next
        # request on; every worker then ends after two requests.
        settings = dict(e2e.SETTINGS)
        settings["fastcgi max requests"] = "2"
        self.folder.write_settings(settings)
        if e2e.as_www_data():
            self.folder.give_to("www-data")
        query = "xlid=%d&brochure=brochure1.htm&template=2" % LISTING
        statuses = []
        for _ in range(6):
            status, headers, body = self.request(self.url + "?" + query)
            statuses.append(status)
            if status == 200:
                self.assert_answers_as_cgi(query, status, headers, body)
        if self.RESTARTS and os.environ.get("FLYERMILL_SANITIZE", "OFF").upper() in (
                "ON", "1", "TRUE", "YES"):
            # A sanitizer build's worker checks for leaks as it exits, for a second or more: its
            # closed socket refuses, and the server may answer "busy" (503) until the new worker
            # is up. A request reset unanswered (500) would still show here.
            self.assertEqual(statuses[:2], [200, 200])
            self.assertTrue(set(statuses) <= {200, 503}, statuses)
        elif self.RESTARTS:
            self.assertEqual(statuses, [200] * 6)
        else:
            # Nobody starts the worker again: the recipe says to leave the limit unset here.
            self.assertEqual(statuses, [200, 200] + [self.KILLED_STATUS] * 4)


NGINX_CONF = """\
daemon off;
pid {state}/nginx.pid;
error_log {state}/error.log warn;
{user}
worker_processes 1;
events {{
    worker_connections 64;
}}
http {{
    access_log off;
    client_body_temp_path {state}/client_body;
    fastcgi_temp_path {state}/fastcgi_temp;
    proxy_temp_path {state}/proxy_temp;
    uwsgi_temp_path {state}/uwsgi_temp;
    scgi_temp_path {state}/scgi_temp;
{upstream}
    server {{
        listen 127.0.0.1:{port};
        root {htdocs};
{site}
    }}
}}
"""


class NginxSpawnFcgiTest(FastCgiServerTests, unittest.TestCase):
    KILLED_STATUS = 502
    RESTARTS = False
    PUBLISHES = True

    def start(self):
        self.restart_worker()
        # `include fastcgi_params` is read from the configuration's folder, as from /etc/nginx.
        shutil.copy("/etc/nginx/fastcgi_params", self.state)
        conf = os.path.join(self.state, "nginx.conf")
        upstream, location = self.nginx_blocks()
        with open(conf, "w") as f:
            f.write(NGINX_CONF.format(state=self.state, htdocs=self.htdocs, port=self.port,
                                      upstream=self.indent(upstream, 4),
                                      site=self.indent(location, 8),
                                      user="user www-data;" if e2e.as_www_data() else ""))
        return e2e.Server(["/usr/sbin/nginx", "-p", self.state, "-c", conf,
                           "-e", os.path.join(self.state, "error.log")],
                          self.port, os.path.join(self.state, "stdout.log"))

    def nginx_blocks(self):
        """The doc's blocks for nginx's http { } (none here) and server { } blocks."""
        return "", doc_block("nginx", "fastcgi_pass")

    def indent(self, block, blanks):
        return "\n".join(" " * blanks + line for line in self.from_doc(block).splitlines())

    def restart_worker(self):
        """Starts the worker with the doc's spawn-fcgi line, which leaves once it has."""
        line = [l for l in doc_block("sh", "spawn-fcgi").splitlines()
                if l.startswith("spawn-fcgi ")][0]
        words = shlex.split(self.from_doc(line))
        if not e2e.as_www_data():
            # Only root may give the socket and the worker to another user.
            for option in ("-u", "-g", "-U", "-G"):
                at = words.index(option)
                del words[at:at + 2]
        done = subprocess.run(words, capture_output=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(processes_of(self.folder.program), done.stderr)


class NginxKeptConnectionsTest(NginxSpawnFcgiTest):
    """The same through the doc's variant where nginx keeps its connections to the worker open
    (fastcgi_keep_conn on, an upstream keepalive): a worker holding an idle kept connection got
    504 for requests that came on new ones."""
    PUBLISHES = False

    def nginx_blocks(self):
        return doc_block("nginx", "keepalive"), doc_block("nginx", "fastcgi_keep_conn on")

    def test_requests_at_once_over_kept_connections(self):
        query = "xlid=%d&brochure=brochure1.htm&template=2" % LISTING
        answers = []

        def ask():
            for _ in range(3):
                answers.append(e2e.curl_headers(self.url + "?" + query)[0])

        threads = [threading.Thread(target=ask) for _ in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(timeout=120)
        self.assertEqual(answers, [200] * 12)
        # Then, with every connection idle and kept, a request still gets its picture.
        self.assert_answers_as_cgi(query, *self.request(self.url + "?" + query))


class LighttpdFastCgiTest(FastCgiServerTests, unittest.TestCase):
    KILLED_STATUS = 500
    RESTARTS = True

    def start(self):
        site = "\n".join(self.from_doc(doc_block("lighttpd", part))
                         for part in ("fastcgi.server", "server.upload-dirs"))
        conf = os.path.join(self.state, "lighttpd.conf")
        with open(conf, "w") as f:
            f.write(e2e.LIGHTTPD_FRAME.format(port=self.port, htdocs=self.htdocs, state=self.state,
                                              user=e2e.lighttpd_user(), recipe=site))
        return e2e.Server(["/usr/sbin/lighttpd", "-D", "-f", conf], self.port,
                          os.path.join(self.state, "stdout.log"))

    @unittest.skipUnless(e2e.as_www_data(), "an upload folder www-data cannot write needs root")
    def test_a_large_upload_needs_an_upload_folder_lighttpd_can_write(self):
        large = os.path.join(self.folder.root, "large.jpg")
        with open(large, "wb") as f:
            f.write(JPEG_BYTES[:-2] + bytes(3 << 20) + b"\xff\xd9")
        query = "xlid=%d&brochure=brochure1.htm&template=2" % LISTING
        upload = ["-F", "xlid=%d" % LISTING, "-F", "brochure=brochure1.htm", "-F", "template=2",
                  "-F", "photo=@%s;type=image/jpeg" % large]
        small = ["--data", query]
        os.chown(self.uploads, 0, 0)
        try:
            self.assertEqual(self.request(self.url, *upload)[0], 500)
            # A small body is kept in memory: still answered.
            self.assert_answers_as_cgi(query, *self.request(self.url, *small))
        finally:
            e2e.give_to(self.uploads, "www-data")
        self.assert_answers_as_cgi(query, *self.request(self.url, *upload))


APACHE_CONF = """\
ServerRoot "{state}"
DefaultRuntimeDir "{state}"
PidFile "{state}/apache2.pid"
Mutex file:{state} default
LoadModule mpm_prefork_module /usr/lib/apache2/modules/mod_mpm_prefork.so
LoadModule authz_core_module /usr/lib/apache2/modules/mod_authz_core.so
LoadModule alias_module /usr/lib/apache2/modules/mod_alias.so
LoadModule fcgid_module /usr/lib/apache2/modules/mod_fcgid.so
{user}
ServerName 127.0.0.1
Listen 127.0.0.1:{port}
ErrorLog "{state}/error.log"
LogLevel warn
StartServers 1
MinSpareServers 1
MaxSpareServers 2
DocumentRoot "{htdocs}"
FcgidIPCDir "{state}/fcgid"
FcgidProcessTableFile "{state}/fcgid/shm"
{site}
"""


class ApacheFcgidTest(FastCgiServerTests, unittest.TestCase):
    KILLED_STATUS = 500
    RESTARTS = True

    def start(self):
        os.mkdir(os.path.join(self.state, "fcgid"))
        if e2e.as_www_data():
            e2e.give_to(os.path.join(self.state, "fcgid"), "www-data")
        user = "User www-data\nGroup www-data" if e2e.as_www_data() else ""
        conf = os.path.join(self.state, "apache2.conf")
        with open(conf, "w") as f:
            f.write(APACHE_CONF.format(port=self.port, htdocs=self.htdocs, state=self.state,
                                       user=user,
                                       site=self.from_doc(doc_block("apache", "fcgid-script"))))
        return e2e.Server(["/usr/sbin/apache2", "-f", conf, "-DFOREGROUND"], self.port,
                          os.path.join(self.state, "stdout.log"))

    def test_settings_file_is_not_served(self):
        status, _, body = self.request("http://127.0.0.1:%d/cgi-bin/flyermill.ini" % self.port)
        self.assertIn(status, (403, 404))
        self.assertNotIn(b"db provider", body)


if __name__ == "__main__":
    unittest.main()
