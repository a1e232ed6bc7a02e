"""`flyermill check` run as the web server's user on program folders broken as a site's first day
breaks them: each mistake gives its line and exit 1; a good folder exits 0; a settings file that
cannot be read exits 2. The check writes neither log."""

import os
import pwd
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
import harden_support as hs  # noqa: E402
import harden_waits  # noqa: E402

# fontconfig set up with DejaVu alone: no stand-in of the layouts' faces is there.
DEJAVU_ONLY = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>%s</cachedir></fontconfig>
"""

USER = "www-data"


def check(folder, env=None, user=USER):
    """The folder's `flyermill check`, as `user` when the test runs as root (as the docs say to
    run it), else as the test's own user."""
    command = [folder.program, "check"]
    if os.geteuid() == 0 and user:
        runuser = shutil.which("runuser", path="/usr/sbin:/sbin:/usr/bin:/bin")
        command = [runuser, "-u", user, "--"] + command
    return subprocess.run(command, env=e2e.shell_env(env), capture_output=True, timeout=120,
                          cwd="/", stdin=subprocess.DEVNULL)


def running_user():
    """The user the check runs as."""
    return USER if os.geteuid() == 0 else pwd.getpwuid(os.geteuid()).pw_name


def lines_of(done):
    return done.stdout.decode().splitlines()


class CheckTest(unittest.TestCase):
    def setUp(self):
        self.folder = hs.SampleFolder()
        self.addCleanup(self.folder.remove)
        self.site = self.folder.path
        # The folder as docs/install.md sets it up for the web server's user.
        if os.geteuid() == 0:
            self.folder.give_to(USER)

    def path(self, *parts):
        return os.path.join(self.site, *parts)

    def assert_no_logs(self):
        self.assertEqual(self.folder.error_log(), b"")
        self.assertEqual(self.folder.db_log(), b"")

    def test_a_good_folder_has_no_problem(self):
        done = check(self.folder)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(lines_of(done), ["check: no problems found (%s, as %s)" % (
            self.path("flyermill.ini"), running_user())])
        self.assert_no_logs()

    def break_unknown_key(self):
        self.folder.write_settings(dict(e2e.SETTINGS, **{"web rot": "wwwroot/"}))
        return ['settings: Unknown setting "web rot": ignored (did you mean "web root"?) in '
                + self.path("flyermill.ini")]

    def break_brochure_folder(self):
        os.chown(self.path("brochures"), 0, 0)
        os.chmod(self.path("brochures"), 0o755)
        folder = self.path("brochures") + "/"
        return ["brochure path: the folder %s is not writable for %s: give that user write access "
                "(chown %s %s)" % (folder, USER, USER, folder)]

    def break_catalog_file(self):
        os.remove(self.folder.catalog)
        return ["catalog: the file %s does not exist: build it (sqlite3 %s < catalog.sql, "
                "docs/catalog.md) or correct \"database path\"" % ((self.folder.catalog,) * 2)]

    def break_catalog_column(self):
        with sqlite3.connect(self.folder.catalog) as db:
            db.execute("ALTER TABLE property DROP COLUMN agent_activate_username")
        return ["catalog: the column property.agent_activate_username is missing: add it as "
                "docs/catalog.md shows"]

    def break_layout_picture(self):
        os.remove(self.path("features02.gif"))
        return ["layout 02: the picture %s is missing: copy it into the program folder (cmake "
                "--install or the release's site folder)" % self.path("features02.gif")]

    def test_each_broken_folder_gives_its_line_and_exit_1(self):
        cases = [self.break_unknown_key, self.break_catalog_file, self.break_catalog_column,
                 self.break_layout_picture]
        if os.geteuid() == 0:
            cases.append(self.break_brochure_folder)
        for break_it in cases:
            with self.subTest(break_it.__name__):
                self.fresh_folder()
                expected = break_it()
                done = check(self.folder)
                self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                self.assertEqual(lines_of(done), expected)
                self.assert_no_logs()

    def fresh_folder(self):
        """A fresh sample folder for the next case."""
        self.folder.remove()
        self.setUp()

    def test_a_catalog_server_not_reached_within_db_timeout(self):
        server = harden_waits.CatalogServer()  # accepts, and stays silent
        self.addCleanup(server.stop)
        server_name = "127.0.0.1,%d" % server.port
        self.folder.write_settings(dict(e2e.SETTINGS, **{
            "db provider": "sqlserver", "db server": server_name, "db timeout": "2"}))
        start = time.monotonic()
        done = check(self.folder)
        took = time.monotonic() - start
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertLess(took, 2 + 20)
        lines = lines_of(done)
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], r"^catalog: the SQL Server %s was not reached within db timeout "
                                   r"\(2 s\): -?\d+: .+: check \"db server\", \"db user\", "
                                   r"\"db password\" and that the server is up$" % server_name)
        self.assert_no_logs()

    def test_a_face_that_falls_back_is_named_with_the_family_it_gets(self):
        cache = tempfile.mkdtemp(prefix="flyermill-fc-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", cache], check=False))
        conf = os.path.join(cache, "fonts.conf")
        with open(conf, "w") as f:
            f.write(DEJAVU_ONLY % os.path.join(cache, "cache"))
        if os.geteuid() == 0:
            e2e.give_to(cache, USER)
        done = check(self.folder, env={"FONTCONFIG_FILE": conf})
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        lines = lines_of(done)
        # Every face of both layouts falls back, the agent block's phones and the features of
        # layout 02 among them.
        self.assertEqual(len(lines), 11, lines)
        for line in lines:
            self.assertRegex(line, r'^layout 0[12]: the face "[^"]+" [a-z ]+ is drawn with the '
                                   r'fallback "DejaVu [^"]+", so texts move or are hidden: ')
        self.assertIn('layout 02: the face "Myriad Pro" regular is drawn with the fallback',
                      done.stdout.decode())
        self.assertIn("install its stand-in PT Sans (apt-get install fonts-paratype)",
                      done.stdout.decode())
        self.assert_no_logs()

    def test_settings_that_cannot_be_read_exit_2(self):
        ini = self.path("flyermill.ini")
        if os.geteuid() == 0:
            os.chown(ini, 0, 0)
        os.chmod(ini, 0o600 if os.geteuid() == 0 else 0o000)
        done = check(self.folder)
        self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
        self.assertEqual(lines_of(done), [
            "settings: No INI file found in " + ini,
            "settings: the settings file %s cannot be used (%s cannot read it): fix it and run "
            "the check again" % (ini, running_user())])
        self.assert_no_logs()

    def test_refused_under_cgi_and_takes_no_options(self):
        under_cgi = e2e.run_cgi(self.folder.program, {"REQUEST_METHOD": "GET",
                                                      "QUERY_STRING": "check"})
        plain = subprocess.run(
            [self.folder.program, "check"], capture_output=True, timeout=60, cwd="/",
            env={"PATH": "/usr/bin:/bin", "GATEWAY_INTERFACE": "CGI/1.1", "REQUEST_METHOD": "GET",
                 "QUERY_STRING": "check", "LSAN_OPTIONS": "print_suppressions=0"})
        self.assertEqual(plain.stdout, under_cgi.stdout)
        self.assertNotIn(b"no problems found", plain.stdout)
        done = subprocess.run([self.folder.program, "check", "--quick"], capture_output=True,
                              timeout=60, cwd="/", env={"PATH": "/usr/bin:/bin"})
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"check takes no options", done.stderr)


if __name__ == "__main__":
    unittest.main()
