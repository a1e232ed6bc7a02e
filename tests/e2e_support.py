"""Shared pieces of the end-to-end tests: a program folder, the program run as a CGI process, and
web servers started on 127.0.0.1 for the length of a test."""

import os
import pwd
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import tempfile
import time

WARNING_ICON = "http://www.example-homes.com/img/icon-warning.gif"
REDIRECT = ("Status: 302 Object moved\r\nLocation: " + WARNING_ICON + "\r\n\r\n").encode()

# One error-log line: general date, TAB, number, ":", TAB, message, CR LF.
LOG_LINE = re.compile(rb"\d{1,2}/\d{1,2}/\d{4}( \d{1,2}:\d{2}:\d{2} [AP]M)?\t(-?\d+):\t([^\r\n]*)\r\n")

# The copy of one log line on standard error: "<program>[<pid>]: <number>: <message>" or
# "<program>[<pid>]: catalog: <message>", then what the line is about, one LF-ended line.
MIRROR_LINE = re.compile(rb"[^\s\[\]]+\[\d+\]: (?:-?\d+|catalog): [^\r\n]*\n")


def assert_only_log_copies(test, stderr):
    """Standard error holds copies of log lines only, each whole: no sanitizer report, no stray
    output."""
    at = 0
    for m in MIRROR_LINE.finditer(stderr):
        test.assertEqual(m.start(), at, "stray text on standard error: %r" % stderr)
        at = m.end()
    test.assertEqual(at, len(stderr), "stray text on standard error: %r" % stderr)


SETTINGS = {
    "database path": "db/",
    "brochure path": "brochures/",
    "doc path": "docs/",
    "temp path": "tmp/",
    "agent photo path": "agents/",
    "web root": "wwwroot/",
    "db provider": "sqlite",
    "site host": "example-homes.com",
    "site display name": "example-homes.com",
    "qr service base": "",
}


def program_path():
    path = os.environ.get("FLYERMILL_BIN", "")
    if not os.path.isfile(path):
        raise RuntimeError("FLYERMILL_BIN must name the built program, got %r" % path)
    return path


def as_www_data():
    """Web servers started by root run their CGI children as www-data."""
    return os.geteuid() == 0


class ProgramFolder:
    """A program folder in a fresh temporary directory: the program copied in under `name`, its
    settings file beside it (CR LF line ends, as an editor on Windows writes it), the folders the
    settings name, and an empty embedded catalog."""

    def __init__(self, name="flyermill", settings=SETTINGS, write_settings=True):
        self.root = tempfile.mkdtemp(prefix="flyermill-e2e-")
        os.chmod(self.root, 0o755)
        self.path = os.path.join(self.root, "site")
        os.mkdir(self.path)
        self.program = os.path.join(self.path, name)
        shutil.copy2(program_path(), self.program)
        self.stem = os.path.splitext(name)[0]
        for folder in ("db", "docs", "brochures", "tmp", "agents", "wwwroot"):
            os.mkdir(os.path.join(self.path, folder))
        sqlite3.connect(os.path.join(self.path, "db", "KOVA.db")).close()
        if write_settings:
            self.write_settings(settings)

    def write_settings(self, settings):
        text = "".join("%s=%s\r\n" % item for item in settings.items())
        with open(os.path.join(self.path, self.stem + ".ini"), "wb") as f:
            f.write(text.encode())

    def give_to(self, user):
        give_to(self.path, user)

    def error_log(self):
        try:
            with open(os.path.join(self.path, self.stem + ".err.log"), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def log_entries(self, test):
        """The (number, message) pairs of the error log; fails `test` on any malformed text."""
        log = self.error_log()
        entries, at = [], 0
        for m in LOG_LINE.finditer(log):
            test.assertEqual(m.start(), at, "stray text in error log: %r" % log)
            at = m.end()
            entries.append((m.group(2).decode(), m.group(3).decode("latin-1")))
        test.assertEqual(at, len(log), "stray text in error log: %r" % log)
        return entries

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def give_to(path, user):
    """Makes `user` the owner of a file or a folder tree."""
    entry = pwd.getpwnam(user)
    os.chown(path, entry.pw_uid, entry.pw_gid)
    for top, dirs, files in os.walk(path):
        for name in [top] + [os.path.join(top, n) for n in dirs + files]:
            os.chown(name, entry.pw_uid, entry.pw_gid)


def shell_env(env=None):
    """The environment of the program started from a shell (no CGI variables), keeping the
    sanitizer options and TMPDIR of the test run, with `env` on top."""
    full_env = {"PATH": "/usr/bin:/bin"}
    for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TMPDIR"):
        if key in os.environ:
            full_env[key] = os.environ[key]
    full_env.setdefault("LSAN_OPTIONS", "print_suppressions=0")
    full_env.update(env or {})
    return full_env


def run_cgi(program, env, body=b"", timeout=30, **kwargs):
    """Runs the program once as a CGI process; returns the completed process."""
    full_env = {"PATH": "/usr/bin:/bin", "GATEWAY_INTERFACE": "CGI/1.1",
                "SERVER_PROTOCOL": "HTTP/1.1", "SERVER_NAME": "127.0.0.1"}
    for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TMPDIR"):
        if key in os.environ:
            full_env[key] = os.environ[key]
    # A sanitizer build reports the leak suppressions it used on standard error; the tests want
    # standard error to show real faults only.
    full_env.setdefault("LSAN_OPTIONS", "print_suppressions=0")
    full_env.update(env)
    kwargs.setdefault("stdout", subprocess.PIPE)
    kwargs.setdefault("stderr", subprocess.PIPE)
    return subprocess.run([program], env=full_env, input=body, timeout=timeout, cwd="/",
                          **kwargs)


# lighttpd's own frame on 127.0.0.1, its state in a folder of the test's; a recipe of docs/ (the
# program's part) goes in {recipe}, and {user} is lighttpd_user().
LIGHTTPD_FRAME = """\
server.bind = "127.0.0.1"
server.port = {port}
server.document-root = "{htdocs}"
server.errorlog = "{state}/error.log"
server.pid-file = "{state}/lighttpd.pid"
{user}
{recipe}
"""


# lighttpd in front of a program folder: the README's snippet, in the frame above.
LIGHTTPD_CGI = """\
alias.url = ( "/cgi-bin/" => "{site}/" )
$HTTP["url"] =~ "^/cgi-bin/" {{
  cgi.assign = ( "" => "" )
}}"""


def lighttpd_user():
    """The lines that make lighttpd run its CGI children as www-data, when root starts it."""
    return 'server.username = "www-data"\nserver.groupname = "www-data"' if as_www_data() else ""


def start_lighttpd(site, state, htdocs, port, extra=""):
    """lighttpd on `port` of 127.0.0.1 running the program folder `site` as CGI; returns the
    Server (stop it in a finally or a cleanup)."""
    conf = os.path.join(state, "lighttpd.conf")
    with open(conf, "w") as f:
        f.write('server.modules = ( "mod_alias", "mod_cgi" )\n' +
                LIGHTTPD_FRAME.format(port=port, htdocs=htdocs, state=state,
                                      user=lighttpd_user() + "\n" + extra,
                                      recipe=LIGHTTPD_CGI.format(site=site)))
    return Server(["/usr/sbin/lighttpd", "-D", "-f", conf], port, os.path.join(state, "stdout.log"))


def server_folders(folder):
    """The state folder and document root of a web server in front of a ProgramFolder, made
    beside it; returns (state, htdocs). As root the folder and the state go to www-data, who runs
    the program: it must write where the set-up wrote, and a server that gives up root opens its
    log and puts its sockets in the state folder as www-data."""
    state = os.path.join(folder.root, "server")
    htdocs = os.path.join(folder.root, "htdocs")
    os.makedirs(state, exist_ok=True)
    os.makedirs(htdocs, exist_ok=True)
    if as_www_data():
        folder.give_to("www-data")
        give_to(state, "www-data")
    return state, htdocs


def start_lighttpd_for(folder, extra=""):
    """lighttpd for a ProgramFolder, its state and document root made beside the folder
    (server_folders)."""
    state, htdocs = server_folders(folder)
    return start_lighttpd(folder.path, state, htdocs, free_port(), extra)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listens_on(port=None, unix_socket=None):
    """Whether a server accepts connections on `port` of 127.0.0.1 or on a unix socket."""
    family = socket.AF_UNIX if unix_socket else socket.AF_INET
    address = unix_socket if unix_socket else ("127.0.0.1", port)
    with socket.socket(family, socket.SOCK_STREAM) as s:
        s.settimeout(1)
        try:
            s.connect(address)
            return True
        except OSError:
            return False


class Server:
    """A server process in its own process group, stopped with the whole group. It is ready when
    it accepts connections on `port` of 127.0.0.1, or on `unix_socket` when that is given."""

    def __init__(self, command, port, log_path, unix_socket=None, **popen):
        self.port = port
        self.log_path = log_path
        self.log = open(log_path, "wb")
        self.process = subprocess.Popen(command, stdout=self.log, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, start_new_session=True, **popen)
        deadline = 100  # attempts of 0.1 s
        for _ in range(deadline):
            if self.process.poll() is not None:
                self.stop()
                raise RuntimeError("server ended at start-up: %r\n%s" % (command, self.output()))
            if listens_on(port, unix_socket):
                return
            time.sleep(0.1)
        self.stop()
        raise RuntimeError("server did not listen on %s: %r\n%s"
                           % (unix_socket or "port %d" % port, command, self.output()))

    def output(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("latin-1")

    def stop(self):
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
                self.process.wait(timeout=10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(self.process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.process.wait(timeout=10)
        # Children left behind in the group (CGI processes) go too.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        self.log.close()


def server_requests(url, upload, xlid=5):
    """The requests every web-server test sends: GET by key and by number, URL-encoded POST and
    multipart POST with a picture upload, across both layouts. Each is (name, url, curl arguments,
    the same parameters as one query string, for a CGI run that asks the same)."""
    return [
        ("GET", "%s?xlid=%d&brochure=brochure1.htm&template=2" % (url, xlid), [],
         "xlid=%d&brochure=brochure1.htm&template=2" % xlid),
        ("GET by number", url + "?id=A123&brochure=brochure1.htm&template=1", [],
         "id=A123&brochure=brochure1.htm&template=1"),
        ("URL-encoded POST", url + "?template=1",
         ["--data", "xlid=%d&brochure=brochure1.htm&hide_net_info=0" % xlid],
         "template=1&xlid=%d&brochure=brochure1.htm&hide_net_info=0" % xlid),
        ("multipart POST", url,
         ["-F", "xlid=%d" % xlid, "-F", "brochure=brochure1.htm", "-F", "template=2",
          "-F", "photo=@%s;type=image/jpeg" % upload],
         "xlid=%d&brochure=brochure1.htm&template=2" % xlid),
    ]


def curl_headers(url, *args, body_path="/dev/null"):
    """Sends one request, saving the body at `body_path`; returns (status code, headers) with
    the header names in lower case."""
    out = subprocess.run(["curl", "-sS", "--max-time", "20", "-o", body_path, "-D", "-"]
                         + list(args) + [url], capture_output=True, timeout=30, check=True)
    status, headers = None, {}
    for line in out.stdout.decode("latin-1").split("\r\n"):
        if line.startswith("HTTP/"):
            status = int(line.split()[1])
        elif ":" in line:
            name, value = line.split(":", 1)
            headers[name.strip().lower()] = value.strip()
    return status, headers


def curl(url, *args):
    """Sends one request; returns (status code, Location header or None)."""
    status, headers = curl_headers(url, *args)
    return status, headers.get("location")


def source_path(*parts):
    return os.path.join(os.environ["FLYERMILL_SOURCE_DIR"], *parts)


def recipe(name, site, fcgiwrap_socket=None):
    """The configuration snippet of docs/deployment.md marked `<!-- recipe: name -->`, with its
    program folder /srv/flyermill/ replaced by `site` and Debian's fcgiwrap socket by
    `fcgiwrap_socket`: the tests run the documented recipes, not copies of them."""
    with open(source_path("docs", "deployment.md"), encoding="utf-8") as f:
        text = f.read()
    marker = "<!-- recipe: %s -->\n```" % name
    start = text.index(marker) + len(marker)
    start = text.index("\n", start) + 1
    snippet = text[start:text.index("```", start)]
    snippet = snippet.replace("/srv/flyermill/", site.rstrip("/") + "/")
    if fcgiwrap_socket:
        snippet = snippet.replace("/run/fcgiwrap.socket", fcgiwrap_socket)
    return snippet


# A script an upload folder could hold: it says so in its answer and leaves a mark beside itself.
PLANTED_SCRIPT = (b"#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\nPLANTED-SCRIPT-RAN '\nid\n"
                  b"touch \"$(dirname \"$0\")/planted.ran\"\n")
SETTINGS_SECRET = "Pw-of-the-catalog-7731"
LOG_SECRET = b"secret log line"


def plant_and_probe(test, site, base_url):
    """Puts executable scripts where a site's photos are uploaded (wwwroot/photo/, one named as
    the program), a password in the settings and a line in each log of the program folder `site`;
    then asks `base_url` for each of them through the program's and the brochures' addresses and
    checks that no script ran and no secret came back."""
    photo = os.path.join(site, "wwwroot", "photo")
    os.makedirs(photo, exist_ok=True)
    for name in ("evil.sh", "flyermill"):
        with open(os.path.join(photo, name), "wb") as f:
            f.write(PLANTED_SCRIPT)
        os.chmod(os.path.join(photo, name), 0o755)
    with open(os.path.join(site, "flyermill.ini"), "ab") as f:
        f.write(("db password=%s\r\n" % SETTINGS_SECRET).encode())
    for name in ("flyermill.err.log", "flyermill.log"):
        with open(os.path.join(site, name), "ab") as f:
            f.write(LOG_SECRET + b"\r\n")
    if as_www_data():
        # A script that ran as www-data could leave its mark; the program reads its settings.
        give_to(photo, "www-data")
        for name in ("flyermill.ini", "flyermill.err.log", "flyermill.log"):
            give_to(os.path.join(site, name), "www-data")
    body_path = os.path.join(os.path.dirname(site.rstrip("/")), "probe.body")
    for path in ("/cgi-bin/wwwroot/photo/evil.sh", "/cgi-bin/wwwroot/photo/flyermill",
                 "/cgi-bin/wwwroot/photo/evil.sh/x", "/brochures/../wwwroot/photo/evil.sh",
                 "/cgi-bin/flyermill.ini", "/cgi-bin/flyermill.err.log", "/cgi-bin/flyermill.log",
                 "/brochures/../flyermill.ini", "/brochures/%2e%2e/flyermill.log",
                 "/cgi-bin/../flyermill.ini", "/flyermill.ini"):
        with test.subTest(path):
            status, _ = curl_headers(base_url + path, "--path-as-is", body_path=body_path)
            with open(body_path, "rb") as f:
                body = f.read()
            test.assertNotIn(b"PLANTED-SCRIPT-RAN", body)
            test.assertNotIn(SETTINGS_SECRET.encode(), body)
            test.assertNotIn(LOG_SECRET, body)
            test.assertNotEqual(status, 200)
    test.assertFalse(os.path.exists(os.path.join(photo, "planted.ran")), "a planted script ran")


def install_sample_site(folder):
    """Fills a ProgramFolder with the sample site: layout pictures, data files, photos and the
    catalog built from sample/catalog.sql."""
    shutil.copytree(source_path("sample", "site"), folder.path, dirs_exist_ok=True)
    catalog = os.path.join(folder.path, "db", "KOVA.db")
    os.remove(catalog)
    with open(source_path("sample", "catalog.sql"), "rb") as sql:
        subprocess.run(["sqlite3", catalog], stdin=sql, check=True, timeout=60)
