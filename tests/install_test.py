"""A production build installed and packaged, then run from where it was installed.

The source is configured again in a scratch folder with the tests off and GoogleTest and Google
Benchmark made unfindable, built, and installed with DESTDIR under the default prefix. The
installed folder, with the sample site's pictures, data and catalog and settings made from the
installed example, answers a CGI request with a JPEG; its own png2bmp converts the picture of a
QR chart service on 127.0.0.1. Then cpack makes the Debian package, whose Depends names every
run-time package and whose contents hold both programs.

This compiles the whole program a second time, in a scratch folder beside the build folder (the
same place every run), where a compiler cache can serve it."""

import http.server
import json
import os
import pwd
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402

SOURCE = os.environ.get("FLYERMILL_SOURCE_DIR", "")
SCRATCH = os.environ.get("FLYERMILL_INSTALL_SCRATCH", "")
PREFIX = "/srv/flyermill"
DEB_FOLDER = "/usr/lib/cgi-bin/flyermill"
LISTING = 98765
QUERY = "xlid=%d&brochure=brochure1.htm&template=1" % LISTING


def runtime_packages():
    """The package names of scripts/packages-runtime.txt."""
    names = []
    with open(os.path.join(SOURCE, "scripts", "packages-runtime.txt")) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                names.append(line)
    return names


def heading_anchors(text):
    """The anchors a Markdown page's headings give, as GitHub makes them."""
    anchors = set()
    for heading in re.findall(r"^#+ +(.+?) *$", text, re.M):
        anchors.add(re.sub(r"[^\w\- ]", "", heading.lower()).replace(" ", "-"))
    return anchors


def dead_links(folder):
    """Every relative link of the Markdown pages under `folder` whose file (or heading) is not
    there, as "page: link"."""
    dead = []
    for top, _, files in os.walk(folder):
        for name in files:
            if not name.endswith(".md"):
                continue
            page = os.path.join(top, name)
            with open(page) as f:
                text = f.read()
            for link in re.findall(r"\]\(([^)\s]+)\)", text):
                if re.match(r"[a-z]+:", link):
                    continue
                target, _, anchor = link.partition("#")
                path = os.path.normpath(os.path.join(top, target)) if target else page
                if not os.path.isfile(path):
                    dead.append("%s: %s" % (os.path.relpath(page, folder), link))
                    continue
                if anchor:
                    with open(path) as f:
                        if anchor not in heading_anchors(f.read()):
                            dead.append("%s: %s" % (os.path.relpath(page, folder), link))
    return dead


def png_picture(size):
    """A grey-scale PNG of `size` x `size`: black with a white frame of a tenth of its side."""
    edge = size // 10
    rows = b""
    for y in range(size):
        row = bytes(0 if edge <= x < size - edge and edge <= y < size - edge else 255
                    for x in range(size))
        rows += b"\x00" + row

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", size, size, 8, 0, 0, 0, 0)  # 8-bit grey, not interlaced
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) +
            chunk(b"IEND", b""))


class ChartService:
    """A QR chart service on 127.0.0.1 that answers every request with the same PNG."""

    def __init__(self):
        picture = png_picture(150)
        self.requests = []
        requests = self.requests

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append(self.path)
                self.send_response(200)
                self.send_header("Content-Type", "image/png")
                self.send_header("Content-Length", str(len(picture)))
                self.end_headers()
                self.wfile.write(picture)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.base = "http://127.0.0.1:%d" % self.server.server_address[1]

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(10)


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.path.isdir(SOURCE), "FLYERMILL_SOURCE_DIR must name the source")
        self.assertTrue(SCRATCH, "FLYERMILL_INSTALL_SCRATCH must name a scratch folder")
        # The scratch folder is the build folder, kept between runs; what a run installs and
        # packs goes under a fresh folder of its own in the system's temporary folder, which the
        # web server's user can reach wherever the source was checked out.
        self.build = SCRATCH
        self.stage = tempfile.mkdtemp(prefix="flyermill-install-")
        self.addCleanup(shutil.rmtree, self.stage, True)
        self.destdir = os.path.join(self.stage, "dest")
        self.packages = os.path.join(self.stage, "package")

    def run_step(self, command, timeout, **kwargs):
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=timeout, **kwargs)
        output = done.stdout.decode("utf-8", "replace")
        self.assertEqual(done.returncode, 0, "%s failed:\n%s" % (" ".join(command), output[-6000:]))
        return output

    def configure_and_build(self):
        command = [os.environ.get("CMAKE_COMMAND", "cmake"), "-S", SOURCE, "-B", self.build,
                   "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DFLYERMILL_TESTS=OFF",
                   "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
                   "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"]
        # The generator, compilers and compiler cache of the build that runs this test.
        for variable in ("CMAKE_GENERATOR", "CMAKE_MAKE_PROGRAM", "CMAKE_CXX_COMPILER",
                         "CMAKE_C_COMPILER", "CMAKE_CXX_COMPILER_LAUNCHER",
                         "CMAKE_C_COMPILER_LAUNCHER"):
            value = os.environ.get("FM_" + variable, "")
            if value:
                command.append("-D%s=%s" % (variable, value) if variable != "CMAKE_GENERATOR"
                               else "-G" + value)
        # Ask CMake's file API for the configured targets.
        query = os.path.join(self.build, ".cmake", "api", "v1", "query")
        os.makedirs(query, exist_ok=True)
        open(os.path.join(query, "codemodel-v2"), "w").close()
        self.run_step(command, 300)
        with open(os.path.join(self.build, "CMakeCache.txt")) as f:
            cache = f.read()
        self.assertIn("FLYERMILL_TESTS:BOOL=OFF", cache)
        self.assertIn("CMAKE_INSTALL_PREFIX:PATH=" + PREFIX + "\n", cache)
        self.run_step([os.environ.get("CMAKE_COMMAND", "cmake"), "--build", self.build, "-j2"], 840)

        # Nothing test-only is configured: the two programs are its only executables, and the
        # test support library is not there (CMake's file API lists the configured targets).
        reply = os.path.join(self.build, ".cmake", "api", "v1", "reply")
        # The newest index has the largest name.
        index = max(n for n in os.listdir(reply) if n.startswith("index-"))
        with open(os.path.join(reply, index)) as f:
            codemodel = json.load(f)["reply"]["codemodel-v2"]["jsonFile"]
        with open(os.path.join(reply, codemodel)) as f:
            targets = json.load(f)["configurations"][0]["targets"]
        kinds = {}
        for target in targets:
            with open(os.path.join(reply, target["jsonFile"])) as f:
                kinds[target["name"]] = json.load(f)["type"]
        self.assertEqual(sorted(n for n, kind in kinds.items() if kind == "EXECUTABLE"),
                         ["flyermill", "png2bmp"])
        self.assertNotIn("fm_testing", kinds)

    def install(self):
        env = dict(os.environ, DESTDIR=self.destdir)
        self.run_step([os.environ.get("CMAKE_COMMAND", "cmake"), "--install", self.build,
                       "--strip"], 120, env=env)
        return self.destdir + PREFIX

    def check_installed_files(self, folder):
        expected = {
            "flyermill": 0o755,
            "png2bmp": 0o755,
            "flyermill.ini.example": 0o644,
            "doc/flyermill-fonts.conf": 0o644,
            "doc/README.md": 0o644,
            "doc/SECURITY.md": 0o644,
        }
        for name in os.listdir(os.path.join(SOURCE, "docs")):
            if name.endswith(".md"):
                expected["doc/docs/" + name] = 0o644
        found = {}
        for top, dirs, files in os.walk(folder):
            for name in dirs:
                mode = stat.S_IMODE(os.stat(os.path.join(top, name)).st_mode)
                self.assertEqual(mode, 0o755, os.path.join(top, name))
            for name in files:
                path = os.path.join(top, name)
                found[os.path.relpath(path, folder)] = stat.S_IMODE(os.stat(path).st_mode)
        self.assertEqual(found, expected)
        with open(os.path.join(SOURCE, "src", "surface", "flyermill-fonts.conf"), "rb") as f:
            with open(os.path.join(folder, "doc", "flyermill-fonts.conf"), "rb") as g:
                self.assertEqual(g.read(), f.read())

        # The installed README's links (and those of the pages it leads to) reach installed pages.
        self.assertEqual(dead_links(os.path.join(folder, "doc")), [])

        # The example names every setting of README.md's table, set or behind a ";".
        with open(os.path.join(SOURCE, "README.md")) as f:
            readme = f.read()
        table = readme[readme.index("\n## Settings\n"):]
        table = table[:table.index("\n## ", 1)]
        keys = re.findall(r"^\| `([a-z ]+)` \|", table, re.M)
        self.assertGreater(len(keys), 10, table)
        with open(os.path.join(folder, "flyermill.ini.example")) as f:
            lines = f.read().splitlines()
        named = {line.lstrip(";").split("=", 1)[0] for line in lines if "=" in line}
        self.assertEqual([k for k in keys if k not in named], [])

    def make_site(self, folder):
        """The installed folder made a working program folder: the sample's pictures, data and
        catalog, and the installed example settings with the sample's web root after them."""
        shutil.copytree(os.path.join(SOURCE, "sample", "site"), folder, dirs_exist_ok=True)
        os.makedirs(os.path.join(folder, "db"), exist_ok=True)
        with open(os.path.join(SOURCE, "sample", "catalog.sql"), "rb") as sql:
            subprocess.run(["sqlite3", os.path.join(folder, "db", "KOVA.db")], stdin=sql,
                           check=True, timeout=60)
        with open(os.path.join(folder, "flyermill.ini.example"), "rb") as f:
            example = f.read()
        self.settings = os.path.join(folder, "flyermill.ini")
        with open(self.settings, "wb") as f:
            f.write(example + b"web root=wwwroot/\n")
        if e2e.as_www_data():
            # The ownership docs/install.md gives: the folder stays root's, the web server's user
            # reads the settings and writes its two logs, the brochures and the temporary folder.
            www = pwd.getpwnam("www-data")
            for path in (self.stage, self.destdir) + tuple(
                    self.destdir + PREFIX[:i] for i, c in enumerate(PREFIX) if c == "/" and i):
                os.chmod(path, 0o755)
            os.chown(self.settings, 0, www.pw_gid)
            os.chmod(self.settings, 0o640)
            for name in ("brochures", "tmp"):
                e2e.give_to(os.path.join(folder, name), "www-data")
            for name in ("flyermill.err.log", "flyermill.log"):
                path = os.path.join(folder, name)
                open(path, "wb").close()
                os.chown(path, www.pw_uid, www.pw_gid)

    def set_chart_service(self, base):
        with open(self.settings, "ab") as f:
            f.write(b"qr service base=" + base.encode() + b"\n")

    def request(self, folder):
        kwargs = {}
        if e2e.as_www_data():
            www = pwd.getpwnam("www-data")

            def become_www_data():
                os.setgroups([])
                os.setgid(www.pw_gid)
                os.setuid(www.pw_uid)

            kwargs["preexec_fn"] = become_www_data
        done = e2e.run_cgi(os.path.join(folder, "flyermill"),
                           {"REQUEST_METHOD": "GET", "QUERY_STRING": QUERY}, timeout=120, **kwargs)
        self.assertEqual(done.returncode, 0, done.stderr)
        head, sep, body = done.stdout.partition(b"\r\n\r\n")
        self.assertTrue(sep, "no answer: %r, error log %r" % (done.stdout[:300], self.log(folder)))
        self.assertIn(b"Content-Type: image/jpeg", head.split(b"\r\n"), self.log(folder))
        self.assertTrue(body.startswith(b"\xff\xd8") and body.endswith(b"\xff\xd9"))
        with open(os.path.join(folder, "brochures", str(LISTING), "brochure1-01.jpg"), "rb") as f:
            return f.read()

    def log(self, folder):
        try:
            with open(os.path.join(folder, "flyermill.err.log"), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def check_package(self):
        output = self.run_step([os.environ.get("CPACK_COMMAND", "cpack"), "-G", "DEB", "-B",
                                self.packages], 300, cwd=self.build)
        debs = [n for n in os.listdir(self.packages) if n.endswith(".deb")]
        self.assertEqual(len(debs), 1, output)
        deb = os.path.join(self.packages, debs[0])

        depends = self.run_step(["dpkg-deb", "-f", deb, "Depends"], 60)
        named = {part.strip().split(" ")[0] for part in depends.replace("\n", " ").split(",")}
        missing = [p for p in runtime_packages() if p not in named]
        self.assertEqual(missing, [], "Depends: " + depends)

        # Every route of the docs is recommended: lighttpd or Apache, or nginx with spawn-fcgi
        # or fcgiwrap behind it.
        recommends = self.run_step(["dpkg-deb", "-f", deb, "Recommends"], 60)
        groups = [{a.strip() for a in g.split("|")}
                  for g in recommends.replace("\n", " ").split(",")]
        self.assertTrue(any({"lighttpd", "apache2", "nginx"} <= g for g in groups), recommends)
        self.assertTrue(any({"spawn-fcgi", "fcgiwrap"} <= g for g in groups), recommends)

        listing = self.run_step(["dpkg-deb", "-c", deb], 60)
        entries = {}
        for line in listing.splitlines():
            fields = line.split()
            entries[fields[-1]] = fields[0]
        for program in ("flyermill", "png2bmp"):
            self.assertEqual(entries.get("." + DEB_FOLDER + "/" + program), "-rwxr-xr-x", listing)
        self.assertEqual(entries.get("." + DEB_FOLDER + "/flyermill.ini.example"), "-rw-r--r--",
                         listing)
        self.assertNotIn("." + DEB_FOLDER + "/flyermill.ini", entries)
        # The package holds the pages the README links to, beside it.
        for name in ("README.md", "docs/install.md", "docs/deployment.md"):
            self.assertEqual(entries.get("." + DEB_FOLDER + "/doc/" + name), "-rw-r--r--", listing)

    def test_production_build_installs_runs_and_packs(self):
        self.configure_and_build()
        folder = self.install()
        self.check_installed_files(folder)

        self.make_site(folder)
        # The last step of the set-up: the check, as the web server's user, finds nothing.
        command = [os.path.join(folder, "flyermill"), "check"]
        if e2e.as_www_data():
            runuser = shutil.which("runuser", path="/usr/sbin:/sbin:/usr/bin:/bin")
            command = [runuser, "-u", "www-data", "--"] + command
        done = subprocess.run(command, env=e2e.shell_env(), capture_output=True, timeout=120,
                              cwd="/", stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        built_in = self.request(folder)
        self.assertEqual(self.log(folder), b"")

        # The chart service's PNG goes through the installed png2bmp; without the converter the
        # code is left out, so the brochure differs with it.
        service = ChartService()
        self.addCleanup(service.stop)
        self.set_chart_service(service.base)
        converted = self.request(folder)
        self.assertEqual(len(service.requests), 1, service.requests)
        os.rename(os.path.join(folder, "png2bmp"), os.path.join(folder, "png2bmp.away"))
        without = self.request(folder)
        self.assertNotEqual(converted, without)
        self.assertNotEqual(converted, built_in)
        os.rename(os.path.join(folder, "png2bmp.away"), os.path.join(folder, "png2bmp"))
        self.assertEqual(self.log(folder), b"")

        # Installing again over the working folder keeps the site's settings.
        with open(self.settings, "rb") as f:
            settings = f.read()
        self.install()
        with open(self.settings, "rb") as f:
            self.assertEqual(f.read(), settings)

        self.check_package()


if __name__ == "__main__":
    unittest.main()
