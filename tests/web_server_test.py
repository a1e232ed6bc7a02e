"""The built program behind real web servers, each started on 127.0.0.1 at a free port with the
recipe of docs/deployment.md for it: lighttpd with mod_cgi, Apache with mod_cgi (prefork) and with
mod_cgid (event), nginx with fcgiwrap. Around each recipe the test sets only what a test server
needs (port, state folder, user); curl sends the requests. The logrotate recipe is run on a
program folder set up as the same page says."""

import os
import shlex
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
from frame_e2e import jpeg_size  # noqa: E402


# Apache's own frame; the program's part is the recipe. mod_cgi runs under the prefork MPM,
# mod_cgid under the threaded event MPM, its daemon's socket in the test's state folder.
APACHE_CONF = """\
ServerRoot "{state}"
DefaultRuntimeDir "{state}"
PidFile "{state}/apache2.pid"
Mutex file:{state} default
{mpm}
LoadModule authz_core_module /usr/lib/apache2/modules/mod_authz_core.so
LoadModule alias_module /usr/lib/apache2/modules/mod_alias.so
{user}
ServerName 127.0.0.1
Listen 127.0.0.1:{port}
ErrorLog "{state}/error.log"
LogLevel warn
DocumentRoot "{htdocs}"
{recipe}
"""

APACHE_CGI = """\
LoadModule mpm_prefork_module /usr/lib/apache2/modules/mod_mpm_prefork.so
LoadModule cgi_module /usr/lib/apache2/modules/mod_cgi.so
StartServers 1
MinSpareServers 1
MaxSpareServers 2"""

APACHE_CGID = """\
LoadModule mpm_event_module /usr/lib/apache2/modules/mod_mpm_event.so
LoadModule cgid_module /usr/lib/apache2/modules/mod_cgid.so
ScriptSock "{state}/cgisock"
StartServers 1
ThreadsPerChild 8
MaxRequestWorkers 8"""

# nginx's frame: Debian's fastcgi_params and mime.types are copied beside it, so that the
# recipe's "include fastcgi_params" reads the real file.
NGINX_CONF = """\
{user}
daemon off;
worker_processes 1;
pid {state}/nginx.pid;
error_log {state}/error.log warn;
events {{
  worker_connections 64;
}}
http {{
  include mime.types;
  access_log off;
  client_body_temp_path {state}/body;
  fastcgi_temp_path {state}/fastcgi;
  proxy_temp_path {state}/proxy;
  uwsgi_temp_path {state}/uwsgi;
  scgi_temp_path {state}/scgi;
  server {{
    listen 127.0.0.1:{port};
    server_name 127.0.0.1;
    root {htdocs};
{recipe}
  }}
}}
"""

# What each server writes to its log when a CGI answer is not one.
BAD_ANSWER_SIGNS = ("malformed header", "Premature end of script headers",
                    "upstream sent invalid", "Sanitizer")

JPEG_BYTES = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + bytes(range(256)) + b"\xff\xd9"


class WebServerTests:
    """The same requests through each server; subclasses start the server."""

    def setUp(self):
        self.folder = e2e.ProgramFolder()
        self.addCleanup(self.folder.remove)
        self.state, self.htdocs = e2e.server_folders(self.folder)
        self.port = e2e.free_port()
        self.server = self.start()
        self.addCleanup(self.server.stop)
        self.url = "http://127.0.0.1:%d/cgi-bin/flyermill" % self.port
        self.upload = os.path.join(self.folder.root, "photo.JPG")
        with open(self.upload, "wb") as f:
            f.write(JPEG_BYTES)

    def server_log(self):
        with open(os.path.join(self.state, "error.log"), "rb") as f:
            return f.read().decode("latin-1")

    def assert_answers_were_cgi(self):
        log = self.server_log()
        for sign in BAD_ANSWER_SIGNS:
            self.assertNotIn(sign, log)

    def test_get_and_posts_get_the_warning_redirect(self):
        for name, url, args, _ in e2e.server_requests(self.url, self.upload):
            with self.subTest(name):
                self.assertEqual(e2e.curl(url, *args), (302, e2e.WARNING_ICON))
        self.assert_answers_were_cgi()
        self.folder.log_entries(self)

    def test_picture_is_streamed_and_deleted(self):
        # With the layout's background in place and no brochure named, the bare background is
        # drawn and its small copy streamed.
        for name in ("template01.jpg", "template02.jpg"):
            target = os.path.join(self.folder.path, name)
            shutil.copy(e2e.source_path("sample", "site", name), target)
            if e2e.as_www_data():
                e2e.give_to(target, "www-data")
        body_path = os.path.join(self.folder.root, "answer.jpg")
        for query in ("xlid=5&brochure=&template=1", "xlid=5&brochure=&template=2"):
            with self.subTest(query):
                status, headers = e2e.curl_headers(self.url + "?" + query, body_path=body_path)
                self.assertEqual(status, 200)
                self.assertEqual(headers.get("content-type"), "image/jpeg")
                with open(body_path, "rb") as f:
                    body = f.read()
                self.assertEqual(body[:2], b"\xff\xd8")
                self.assertEqual(body[-2:], b"\xff\xd9")
                tmp = os.path.join(self.folder.path, "tmp")
                self.assertEqual([n for n in os.listdir(tmp) if not n.startswith(".")], [])

    def test_sample_brochures_are_drawn_and_published_for_the_print_shop(self):
        e2e.install_sample_site(self.folder)
        self.folder.write_settings(dict(e2e.SETTINGS, **{"write pdf": "yes"}))
        if e2e.as_www_data():
            own_as_deployment_says(self.folder)
        body_path = os.path.join(self.folder.root, "answer.jpg")
        cases = [
            # (request, curl arguments, XLid, layout)
            ("GET, layout 01", "?id=A123&brochure=brochure1.htm&template=1", [], 98765, "01"),
            ("multipart POST, layout 02", "", ["-F", "id=B777", "-F", "brochure=brochure1.htm",
                                               "-F", "template=2"], 24680, "02"),
            ("URL-encoded POST, layout 01", "",
             ["--data", "xlid=60221&brochure=brochure1.htm&template=1"], 60221, "01"),
        ]
        for name, query, args, xlid, layout in cases:
            with self.subTest(name):
                status, headers = e2e.curl_headers(self.url + query, *args, body_path=body_path)
                self.assertEqual((status, headers.get("content-type")), (200, "image/jpeg"))
                with open(body_path, "rb") as f:
                    self.assertEqual(jpeg_size(f.read()), (425, 550))
                # The print shop's road: the full-size JPEG and its PDF through /brochures/.
                for extension in ("jpg", "pdf"):
                    relative = "%d/brochure1-%s.%s" % (xlid, layout, extension)
                    published = os.path.join(self.folder.root, "published." + extension)
                    status, _ = e2e.curl_headers(
                        "http://127.0.0.1:%d/brochures/%s" % (self.port, relative),
                        body_path=published)
                    self.assertEqual(status, 200, relative)
                    with open(published, "rb") as f:
                        fetched = f.read()
                    with open(os.path.join(self.folder.path, "brochures", relative), "rb") as f:
                        self.assertEqual(fetched, f.read(), relative)
                    if extension == "jpg":
                        self.assertEqual(jpeg_size(fetched), (2550, 3300))
                    else:
                        self.assertTrue(fetched.startswith(b"%PDF-"))
        self.assert_answers_were_cgi()
        self.assertEqual([e for e in self.folder.log_entries(self) if e[0] != "0"], [])

    def test_only_the_program_is_run_and_its_folder_is_not_served(self):
        e2e.plant_and_probe(self, self.folder.path, "http://127.0.0.1:%d" % self.port)

    def test_program_folder_is_not_served(self):
        # The settings hold the catalog password; the logs, catalog and data files are the
        # site's own. None may come back through the program's or the brochures' address.
        password = "Pw-of-the-catalog-7731"
        self.folder.write_settings(dict(e2e.SETTINGS, **{"db password": password}))
        with open(os.path.join(self.folder.path, "flyermill.err.log"), "w") as f:
            f.write("secret log line\r\n")
        if e2e.as_www_data():
            self.folder.give_to("www-data")
        base = "http://127.0.0.1:%d" % self.port
        body_path = os.path.join(self.folder.root, "body")
        for path in ("/cgi-bin/flyermill.ini", "/cgi-bin/flyermill.err.log",
                     "/cgi-bin/db/KOVA.db", "/brochures/../flyermill.ini",
                     "/brochures/%2e%2e/flyermill.ini", "/flyermill.ini", "/cgi-bin/"):
            with self.subTest(path):
                status, _ = e2e.curl_headers(base + path, "--path-as-is", body_path=body_path)
                with open(body_path, "rb") as f:
                    body = f.read()
                self.assertNotIn(password.encode(), body)
                self.assertNotIn(b"secret log line", body)
                self.assertNotIn(b"SQLite format", body)
                self.assertNotEqual(status, 200)

    def test_hidden_names_under_the_brochures_are_not_served(self):
        # A brochure is written under brochures/.saving/ and renamed into place; what a run
        # killed meanwhile leaves there is a picture cut short, never one for the print shop.
        brochures = os.path.join(self.folder.path, "brochures")
        cases = [(".saving/1234567.jpg", False), ("98765/.saving/7654321.jpg", False),
                 ("98765/.7654321.jpg", False), ("%2esaving/1234567.jpg", False),
                 ("98765/brochure1-01.jpg", True)]
        for relative, _ in cases:
            path = os.path.join(brochures, relative.replace("%2e", "."))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(JPEG_BYTES)
        if e2e.as_www_data():
            self.folder.give_to("www-data")
        body_path = os.path.join(self.folder.root, "body")
        for relative, served in cases:
            with self.subTest(relative):
                status, _ = e2e.curl_headers(
                    "http://127.0.0.1:%d/brochures/%s" % (self.port, relative), "--path-as-is",
                    body_path=body_path)
                with open(body_path, "rb") as f:
                    body = f.read()
                self.assertEqual((status, body == JPEG_BYTES),
                                 (200, True) if served else (status, False))
                if not served:
                    self.assertIn(status, (403, 404))

    def test_unusable_settings_give_no_answer(self):
        os.remove(os.path.join(self.folder.path, "flyermill.ini"))
        status, location = e2e.curl(self.url + "?xlid=5")
        self.assertNotEqual(status, 302)
        self.assertIsNone(location)
        self.assertEqual(self.folder.log_entries(self), [("0", "No INI file found")])
        if e2e.as_www_data():
            log = os.path.join(self.folder.path, "flyermill.err.log")
            self.assertEqual(os.stat(log).st_uid, e2e.pwd.getpwnam("www-data").pw_uid)


def own_as_deployment_says(folder):
    """Owners and modes as docs/deployment.md sets a program folder up: everything root's and
    read-only for www-data but the brochure and temporary folders and the two logs; the settings
    readable by the group www-data only."""
    root = e2e.pwd.getpwnam("root")
    for top, dirs, files in os.walk(folder.path):
        for name in [top] + [os.path.join(top, n) for n in dirs + files]:
            os.chown(name, root.pw_uid, root.pw_gid)
            os.chmod(name, 0o755 if os.path.isdir(name) or os.access(name, os.X_OK) else 0o644)
    for name in ("brochures", "tmp"):
        e2e.give_to(os.path.join(folder.path, name), "www-data")
    for name in ("flyermill.err.log", "flyermill.log"):
        log = os.path.join(folder.path, name)
        open(log, "ab").close()
        e2e.give_to(log, "www-data")
    settings = os.path.join(folder.path, "flyermill.ini")
    os.chown(settings, root.pw_uid, e2e.pwd.getpwnam("www-data").pw_gid)
    os.chmod(settings, 0o640)


def www_data_lines(template):
    return template if e2e.as_www_data() else ""


class LighttpdTest(WebServerTests, unittest.TestCase):
    def start(self):
        conf = os.path.join(self.state, "lighttpd.conf")
        with open(conf, "w") as f:
            f.write(e2e.LIGHTTPD_FRAME.format(port=self.port, htdocs=self.htdocs, state=self.state,
                                              user=e2e.lighttpd_user(),
                                              recipe=e2e.recipe("lighttpd", self.folder.path)))
        return e2e.Server(["/usr/sbin/lighttpd", "-D", "-f", conf], self.port,
                          os.path.join(self.state, "stdout.log"))


class ApacheTest(WebServerTests, unittest.TestCase):
    mpm = APACHE_CGI

    def start(self):
        conf = os.path.join(self.state, "apache2.conf")
        with open(conf, "w") as f:
            f.write(APACHE_CONF.format(
                port=self.port, htdocs=self.htdocs, state=self.state,
                mpm=self.mpm.format(state=self.state),
                user=www_data_lines("User www-data\nGroup www-data"),
                recipe=e2e.recipe("apache", self.folder.path)))
        return e2e.Server(["/usr/sbin/apache2", "-f", conf, "-DFOREGROUND"], self.port,
                          os.path.join(self.state, "stdout.log"))


class ApacheCgidTest(ApacheTest):
    mpm = APACHE_CGID

    def test_programs_run_from_the_cgid_daemon(self):
        # mod_cgid's daemon listens on the ScriptSock (its name ends in the server's process id)
        # and takes the program's start from the serving threads.
        sockets = [n for n in os.listdir(self.state) if n.startswith("cgisock")]
        self.assertEqual(len(sockets), 1, sockets)
        self.assertTrue(e2e.listens_on(unix_socket=os.path.join(self.state, sockets[0])))


class NginxFcgiwrapTest(WebServerTests, unittest.TestCase):
    def start(self):
        socket_path = os.path.join(self.state, "fcgiwrap.socket")
        self.start_fcgiwrap(socket_path)
        for name in ("fastcgi_params", "mime.types"):
            shutil.copy(os.path.join("/etc/nginx", name), os.path.join(self.state, name))
        conf = os.path.join(self.state, "nginx.conf")
        recipe = e2e.recipe("nginx", self.folder.path, fcgiwrap_socket=socket_path)
        with open(conf, "w") as f:
            f.write(NGINX_CONF.format(port=self.port, htdocs=self.htdocs, state=self.state,
                                      user=www_data_lines("user www-data;"),
                                      recipe=recipe))
        return e2e.Server(["/usr/sbin/nginx", "-e", os.path.join(self.state, "error.log"),
                           "-p", self.state + "/", "-c", conf], self.port,
                          os.path.join(self.state, "stdout.log"))

    def start_fcgiwrap(self, socket_path):
        """fcgiwrap started with the doc's spawn-fcgi line, on the test's socket; fcgiwrap runs
        the program as the user it runs as, www-data as on Debian."""
        words = shlex.split(e2e.recipe("fcgiwrap-spawn", self.folder.path,
                                       fcgiwrap_socket=socket_path).strip())
        if not e2e.as_www_data():
            # Only root may give the socket and fcgiwrap to another user.
            for option in ("-u", "-g", "-U", "-G"):
                at = words.index(option)
                del words[at:at + 2]
        # spawn-fcgi leaves once fcgiwrap runs; the process id it writes lets the test stop it.
        pid_file = os.path.join(self.state, "fcgiwrap.pid")
        at = words.index("--")
        words[at:at] = ["-P", pid_file]
        done = subprocess.run(words, capture_output=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(pid_file) as f:
            pid = int(f.read().split()[0])
        self.addCleanup(stop_process, pid)
        for _ in range(100):  # 0.05 s apart
            if e2e.listens_on(unix_socket=socket_path):
                break
            time.sleep(0.05)

    def test_the_programs_standard_error_reaches_nginxs_error_log(self):
        self.assertEqual(e2e.curl(self.url + "?xlid=5&brochure=brochure1.htm&template=2"),
                         (302, e2e.WARNING_ICON))
        entries = self.folder.log_entries(self)
        self.assertTrue(entries)
        log = self.server_log()
        for number, message in entries:
            self.assertIn('FastCGI sent in stderr: "flyermill[', log)
            self.assertIn("]: %s: %s" % (number, message[:40]), log)


def stop_process(pid):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass


@unittest.skipUnless(e2e.as_www_data(), "the recipe hands the logs to www-data, which needs root")
class LogrotateRecipeTest(unittest.TestCase):
    """The logrotate recipe on a program folder owned as docs/deployment.md sets it up: the
    folder root's, the logs www-data's, the program run as www-data."""

    def setUp(self):
        self.folder = e2e.ProgramFolder()
        self.addCleanup(self.folder.remove)
        # No catalog file and no background: each run writes one line to each log.
        os.remove(os.path.join(self.folder.path, "db", "KOVA.db"))
        self.folder.write_settings(dict(e2e.SETTINGS, **{"db timeout": "1"}))
        for name in ("brochures", "tmp"):
            e2e.give_to(os.path.join(self.folder.path, name), "www-data")
        self.logs = [os.path.join(self.folder.path, n) for n in ("flyermill.err.log",
                                                                 "flyermill.log")]
        for log in self.logs:
            open(log, "wb").close()
            os.chmod(log, 0o644)
            e2e.give_to(log, "www-data")
        self.conf = os.path.join(self.folder.root, "flyermill.logrotate")
        with open(self.conf, "w") as f:
            f.write(e2e.recipe("logrotate", self.folder.path))
        self.logrotate_state = os.path.join(self.folder.root, "logrotate.state")

    def run_program(self):
        done = e2e.run_cgi(self.folder.program,
                           {"REQUEST_METHOD": "GET", "QUERY_STRING": "id=A123&template=1"},
                           user="www-data", group="www-data")
        self.assertEqual(done.returncode, 0, done.stderr)

    def rotate(self):
        done = subprocess.run(["logrotate", "--force", "--state", self.logrotate_state,
                               self.conf], capture_output=True, timeout=60)
        self.assertEqual((done.returncode, done.stderr), (0, b""))

    @staticmethod
    def lines(path):
        with open(path, "rb") as f:
            return f.read().splitlines()

    def test_rotated_logs_are_started_afresh_by_the_next_line(self):
        self.run_program()
        first = {log: self.lines(log) for log in self.logs}
        for log in self.logs:
            self.assertEqual(len(first[log]), 1, log)
        self.rotate()
        www_data = e2e.pwd.getpwnam("www-data").pw_uid
        for log in self.logs:
            self.assertEqual(self.lines(log + ".1"), first[log])
            info = os.stat(log)
            self.assertEqual((info.st_size, info.st_uid, info.st_mode & 0o777), (0, www_data, 0o644))
        self.run_program()
        for log in self.logs:
            self.assertEqual(len(self.lines(log)), 1, log)
            self.assertEqual(self.lines(log + ".1"), first[log])
        # The second rotation compresses the first one's file.
        self.rotate()
        for log in self.logs:
            self.assertTrue(os.path.isfile(log + ".2.gz"), log)


if __name__ == "__main__":
    unittest.main()
