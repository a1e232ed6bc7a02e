"""The program run from a shell or a job (render, render-all, --help, --version, exit statuses),
and the copies of its log lines on standard error, also as a web server's error log shows them."""

import glob
import hashlib
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
import harden_support as hs  # noqa: E402

SAMPLE_LISTINGS = [13579, 24680, 31415, 60221, 98765]


def run(folder, *args, env=None, timeout=120):
    """The folder's program with `args`, as a shell would start it (no CGI variables)."""
    return subprocess.run([folder.program] + list(args), env=e2e.shell_env(env),
                          capture_output=True, timeout=timeout, cwd="/", stdin=subprocess.DEVNULL)


def add_brochure_copies(folder, copies):
    """Gives every sample listing `copies` brochure data files (brochure1.htm and copies of it)."""
    for data in glob.glob(os.path.join(folder.path, "docs", "property", "*", "*", "brochure1.htm")):
        for k in range(2, copies + 1):
            shutil.copy(data, data.replace("brochure1.htm", "brochure%d.htm" % k))


def saved_brochures(folder):
    """{path under the brochure folder: md5} of every file there but its hidden .keep."""
    top = os.path.join(folder.path, "brochures")
    found = {}
    for where, _, names in os.walk(top):
        for name in names:
            if where == top and name == ".keep":
                continue
            with open(os.path.join(where, name), "rb") as f:
                found[os.path.relpath(os.path.join(where, name), top)] = \
                    hashlib.md5(f.read()).hexdigest()
    return found


def forget_brochures(folder):
    """Empties the brochure folder but for its .keep."""
    top = os.path.join(folder.path, "brochures")
    for name in os.listdir(top):
        if os.path.isdir(os.path.join(top, name)):
            shutil.rmtree(os.path.join(top, name))


def programs_running(program):
    """The processes still running the program file `program`."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink("/proc/%s/exe" % pid) == program:
                found.append(int(pid))
        except OSError:
            pass
    return found


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.folder = hs.SampleFolder()
        self.addCleanup(self.folder.remove)

    def test_help_and_version_answer_without_settings_or_logs(self):
        os.remove(os.path.join(self.folder.path, "flyermill.ini"))
        for args, expect in [(["--help"], b"flyermill render"), (["--version"], b"flyermill ")]:
            with self.subTest(args):
                done = run(self.folder, *args)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(expect, done.stdout)
                self.assertEqual(done.stderr, b"")
        self.assertRegex(run(self.folder, "--version").stdout, rb"^flyermill \d+\.\d+\.\d+\n$")
        self.assertEqual(self.folder.error_log(), b"")

    def test_started_at_a_terminal_without_arguments_it_says_how_it_is_used(self):
        leader, follower = pty.openpty()
        try:
            done = subprocess.run([self.folder.program], env={"PATH": "/usr/bin:/bin"},
                                  stdout=follower, stderr=subprocess.PIPE, timeout=60, cwd="/",
                                  stdin=subprocess.DEVNULL)
        finally:
            os.close(follower)
            os.close(leader)
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"flyermill --help", done.stderr)
        self.assertEqual(self.folder.temp_files(), [])
        self.assertFalse(os.path.exists(os.path.join(self.folder.path, "brochures", "1001")))

    def test_usage_errors_exit_2_and_draw_nothing(self):
        cases = [
            ["frobnicate"],
            ["render"],
            ["render", "--xlid", "98765"],
            ["render", "--brochure", "brochure1.htm"],
            ["render", "--xlid", "98765", "--id", "A123", "--brochure", "brochure1.htm"],
            ["render", "--xlid", "98765x", "--brochure", "brochure1.htm"],
            ["render", "--xlid", "98765", "--brochure", "brochure1.htm", "--template", "3"],
            ["render", "--xlid", "98765", "--brochure"],
            ["render-all", "--template", "0"],
            ["render-all", "--brochure", "brochure1.htm"],
            ["render-all", "--param", "agentinfo"],
            ["render-all", "-j", "0"],
            ["render-all", "-j", "x"],
            ["render-all", "-j", "-2"],
            ["render-all", "-j"],
            ["render", "--xlid", "98765", "--brochure", "brochure1.htm", "-j", "2"],
        ]
        for args in cases:
            with self.subTest(args):
                done = run(self.folder, *args)
                self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
                self.assertIn(b"flyermill --help", done.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.folder.path, "brochures", "98765")))

    def test_unusable_settings_exit_2_naming_the_file(self):
        os.remove(os.path.join(self.folder.path, "flyermill.ini"))
        done = run(self.folder, "render", "--xlid", "98765", "--brochure", "brochure1.htm")
        self.assertEqual(done.returncode, 2)
        ini = os.path.join(self.folder.path, "flyermill.ini").encode()
        self.assertIn(b": 0: No INI file found; request render --xlid 98765 --brochure "
                      b"brochure1.htm; file " + ini + b"\n", done.stderr)

    def test_render_draws_the_brochure_a_web_request_draws(self):
        # The same listing through the web road, the reference.
        web = self.folder.get("xlid=98765&brochure=brochure1.htm&template=2")
        self.assertEqual(web.returncode, 0)
        thumbnail_web = hs.split_answer(web.stdout)[1]
        full = self.folder.full_size(98765, layout="02")
        with open(full, "rb") as f:
            reference = f.read()
        os.remove(full)

        out = os.path.join(self.folder.root, "small.jpg")
        done = run(self.folder, "render", "--id", "A123", "--brochure", "brochure1.htm",
                   "--out", out, "--pdf")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.decode().strip(),
                         "made listing id A123 (98765), brochure1.htm, layout 02 -> " + full)
        with open(full, "rb") as f:
            self.assertEqual(f.read(), reference)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), thumbnail_web)
        pdf = full[:-4] + ".pdf"
        subprocess.run(["qpdf", "--check", pdf], check=True, capture_output=True, timeout=60)
        self.assertEqual(self.folder.temp_files(), [])

    def test_render_of_a_listing_that_cannot_be_drawn_exits_1_with_the_reason(self):
        cases = [
            (["--xlid", "98765", "--brochure", "nothing.htm"],
             b"0: Missing Brochure Data: 98765\\nothing.htm"),
            (["--id", "Z999", "--brochure", "brochure1.htm"], b"no listing has the id Z999"),
        ]
        for args, reason in cases:
            with self.subTest(args):
                done = run(self.folder, "render", *args)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(reason, done.stderr)
                self.assertNotIn(b"made ", done.stdout)
        self.assertEqual(self.folder.temp_files(), [])
        # Without its catalog an id is not said to be nobody's.
        os.rename(self.folder.catalog, self.folder.catalog + ".away")
        try:
            done = run(self.folder, "render", "--id", "A123", "--brochure", "brochure1.htm")
        finally:
            os.rename(self.folder.catalog + ".away", self.folder.catalog)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn(b"not made: the catalog could not be read for the id A123", done.stderr)
        self.assertIn(b"the catalog file %s does not exist" % self.folder.catalog.encode(),
                      done.stderr)

    def test_render_all_draws_every_listing_and_sums_up(self):
        done = run(self.folder, "render-all", "--template", "both", timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.decode().splitlines()
        self.assertEqual(len(lines), 2 * len(SAMPLE_LISTINGS) + 1, lines)
        for xlid in SAMPLE_LISTINGS:
            for layout in ("01", "02"):
                self.assertTrue(os.path.isfile(self.folder.full_size(xlid, layout=layout)))
                self.assertIn("made listing %d, brochure1.htm, layout %s -> %s"
                              % (xlid, layout, self.folder.full_size(xlid, layout=layout)), lines)
        self.assertRegex(lines[-1], r"^render-all: 10 of 10 brochures made, 0 not made, in ")
        # Listing 31415's photo 3 is a PNG named .jpg: drawn without it, and said so.
        self.assertIn(b"481: Invalid picture: ", done.stderr)
        self.assertIn(b"; listing 31415; file ", done.stderr)
        self.assertEqual(self.folder.temp_files(), [])

    def test_render_all_exits_1_when_one_brochure_fails(self):
        # A data file that names photo box 7 ends its drawing; the others are still made.
        data = os.path.join(self.folder.path, "docs", "property", "80", "24680", "brochure1.htm")
        with open(data, "ab") as f:
            f.write(b'<input type="hidden" name="map1" value="1">\r\n'
                    b'<input type="hidden" name="ind1" value="7">\r\n')
        done = run(self.folder, "render-all", "--xlid", "24680", "--xlid", "98765")
        self.assertEqual(done.returncode, 1, done.stderr)
        lines = done.stdout.decode().splitlines()
        self.assertIn("not made: listing 24680, brochure1.htm, layout 02", lines)
        self.assertRegex(lines[-1], r"^render-all: 1 of 2 brochures made, 1 not made, in ")
        self.assertIn(b": 9: Subscript out of range [in drawTemplate]; request render-all "
                      b"--xlid 24680 --xlid 98765; listing 24680", done.stderr)

    def render_all_outcome(self, at_once):
        """What one `render-all -j at_once` gives: exit status, files, lines; then forgets it."""
        done = run(self.folder, "render-all", "--template", "both", "-j", str(at_once),
                   timeout=600)
        e2e.assert_only_log_copies(self, done.stderr)
        lines = done.stdout.decode().splitlines()
        # The copies on standard error name the process that drew the brochure and the command.
        copies = [re.sub(rb"^flyermill\[\d+\]", b"flyermill", line).replace(
            b"; request render-all --template both -j %d;" % at_once, b"; request (run);")
            for line in done.stderr.splitlines()]
        outcome = {
            "status": done.returncode,
            "files": saved_brochures(self.folder),
            "stdout": sorted(lines[:-1]),
            "stderr": sorted(copies),
            "error log": sorted(self.folder.log_entries(self)),
            "catalog log": sorted(self.folder.db_log_messages(self)),
            "temp": self.folder.temp_files(),
        }
        forget_brochures(self.folder)
        for log in (".err.log", ".log"):
            if os.path.exists(os.path.join(self.folder.path, "flyermill" + log)):
                os.remove(os.path.join(self.folder.path, "flyermill" + log))
        return outcome, lines[-1]

    def test_render_all_several_at_a_time_gives_what_one_at_a_time_gives(self):
        # 3 brochures of each listing in both layouts; one of them cannot be drawn in either, and
        # each of layout 01 puts a line in the catalog log (a table it reads is missing).
        add_brochure_copies(self.folder, 3)
        subprocess.run(["sqlite3", self.folder.catalog, "DROP TABLE network_coverage"], check=True,
                       timeout=60)
        data = os.path.join(self.folder.path, "docs", "property", "80", "24680", "brochure2.htm")
        with open(data, "ab") as f:
            f.write(b'<input type="hidden" name="map1" value="1">\r\n'
                    b'<input type="hidden" name="ind1" value="7">\r\n')
        one, one_summary = self.render_all_outcome(1)
        two, two_summary = self.render_all_outcome(2)
        self.assertEqual(one["status"], 1)
        self.assertIn("not made: listing 24680, brochure2.htm, layout 02", one["stdout"])
        self.assertEqual(len(one["files"]), 28, one["files"])
        self.assertTrue(one["error log"])
        self.assertEqual(len(one["catalog log"]), 15)
        self.assertEqual(one["temp"], [])
        for key in one:
            with self.subTest(key):
                self.assertEqual(two[key], one[key])
        self.assertRegex(one_summary, r"^render-all: 28 of 30 brochures made, 2 not made, in "
                                      r"[0-9.]+ s$")
        self.assertRegex(two_summary, r"^render-all: 28 of 30 brochures made, 2 not made, in "
                                      r"[0-9.]+ s, 2 at a time \(lines in the order finished\)$")

    def test_the_progress_bar_counts_every_brochure_drawn_at_once(self):
        add_brochure_copies(self.folder, 2)
        leader, follower = pty.openpty()
        try:
            proc = subprocess.Popen([self.folder.program, "render-all", "--template", "both",
                                     "-j", "2"], env=e2e.shell_env(None), cwd="/",
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=follower)
        finally:
            os.close(follower)
        shown = b""
        deadline = time.monotonic() + 600
        try:
            while time.monotonic() < deadline:
                if not select.select([leader], [], [], 1)[0]:
                    continue
                try:
                    chunk = os.read(leader, 65536)
                except OSError:  # every writer has closed the terminal
                    break
                if not chunk:
                    break
                shown += chunk
            out = proc.communicate(timeout=60)[0]
        finally:
            os.close(leader)
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        self.assertEqual(proc.returncode, 0, shown)
        self.assertRegex(out.decode(), r"^render-all: 20 of 20 brochures made")
        counts = [(int(a), int(b)) for a, b in re.findall(rb"\] (\d+)/(\d+) ", shown)]
        self.assertEqual({total for _, total in counts}, {20})
        self.assertEqual(counts[-1], (20, 20))
        self.assertEqual(sorted({done for done, _ in counts}), list(range(21)))
        # The workers' log copies pass above the bar, each whole on a line of its own.
        copies = re.findall(rb"flyermill\[\d+\]: [^\r\n]*\r?\n?", shown)
        self.assertEqual(len(copies), 4, shown)
        for copy in copies:
            self.assertRegex(copy, rb"^flyermill\[\d+\]: 481: Invalid picture: .*; listing 31415; "
                                   rb"file [^\x1b]*/31415-3\.jpg\r\n$")

    def test_a_stop_signal_finishes_the_brochures_being_drawn_and_leaves_no_claimed_file(self):
        add_brochure_copies(self.folder, 10)
        brochures = os.path.join(self.folder.path, "brochures")
        cases = [
            ("Ctrl-C at a terminal (the whole process group)", signal.SIGINT, "2", True),
            ("SIGTERM to the program", signal.SIGTERM, "2", False),
            ("SIGTERM, one at a time", signal.SIGTERM, "1", False),
        ]
        for what, sig, at_once, group in cases:
            with self.subTest(what):
                proc = subprocess.Popen(
                    [self.folder.program, "render-all", "--template", "both", "-j", at_once],
                    env=e2e.shell_env(None), cwd="/", stdin=subprocess.DEVNULL,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
                try:
                    made = 0
                    while made < 2:
                        line = proc.stdout.readline()
                        self.assertTrue(line, "ended before two brochures were made")
                        made += line.startswith(b"made ")
                    if group:
                        os.killpg(proc.pid, sig)
                    else:
                        proc.send_signal(sig)
                    out, err = proc.communicate(timeout=60)
                finally:
                    if proc.poll() is None:
                        os.killpg(proc.pid, signal.SIGKILL)
                        proc.wait()
                self.assertEqual(proc.returncode, -sig, err)
                self.assertEqual(programs_running(self.folder.program), [])
                summary = out.decode().splitlines()[-1]
                self.assertRegex(summary, r"^render-all: \d+ of 100 brochures made, 0 not made, "
                                          r"\d+ not drawn \(stopped by SIG%s\)"
                                          % ("INT" if sig == signal.SIGINT else "TERM"))
                self.assertNotRegex(summary, r" 0 not drawn")
                self.assertEqual(self.folder.temp_files(), [])
                for name in saved_brochures(self.folder):
                    # Only brochures under their own names, each whole.
                    self.assertRegex(name, r"^\d+/brochure\d+-0[12]\.jpg$")
                    with open(os.path.join(brochures, name), "rb") as f:
                        picture = f.read()
                    self.assertTrue(picture.startswith(b"\xff\xd8") and
                                    picture.endswith(b"\xff\xd9"), name)
                forget_brochures(self.folder)

    def test_query_words_never_become_options(self):
        # A server passes a query's words without "=" as arguments: the request is answered.
        words = ["--help", "render-all", "--version"]
        plain = e2e.run_cgi(self.folder.program, {"REQUEST_METHOD": "GET",
                                                  "QUERY_STRING": "--help"})
        with_words = subprocess.run(
            [self.folder.program] + words, capture_output=True, timeout=60, cwd="/",
            env={"PATH": "/usr/bin:/bin", "GATEWAY_INTERFACE": "CGI/1.1",
                 "REQUEST_METHOD": "GET", "QUERY_STRING": "--help",
                 "SERVER_PROTOCOL": "HTTP/1.1", "LSAN_OPTIONS": "print_suppressions=0"})
        self.assertEqual(with_words.returncode, 0)
        self.assertEqual(with_words.stdout, plain.stdout)
        self.assertTrue(hs.is_whole_jpeg(hs.split_answer(with_words.stdout)[1]))
        self.assertNotIn(b"Usage", with_words.stdout + with_words.stderr)


class StandardErrorCopyTest(unittest.TestCase):
    def setUp(self):
        self.folder = hs.SampleFolder()
        self.addCleanup(self.folder.remove)

    def test_every_log_line_is_copied_with_request_listing_and_file(self):
        # No catalog file: every open fails, in the catalog log.
        os.remove(self.folder.catalog)
        settings = dict(e2e.SETTINGS)
        settings["db timeout"] = "1"
        self.folder.write_settings(settings)
        done = e2e.run_cgi(self.folder.program, {
            "REQUEST_METHOD": "GET",
            "QUERY_STRING": "xlid=5&brochure=brochure1.htm&db_password=hunter2&note=a%0D%0Ab%1B"})
        self.assertEqual(done.stdout, e2e.REDIRECT)
        e2e.assert_only_log_copies(self, done.stderr)
        lines = done.stderr.decode().splitlines()
        request = ("; request GET xlid=5&brochure=brochure1.htm&db_password=(hidden)"
                   "&note=a\\r\\nb\\x1B; listing 5")
        catalog = [line for line in lines if "]: catalog: " in line]
        numbered = [line for line in lines if "]: catalog: " not in line]
        self.assertTrue(catalog)
        for line in catalog:
            self.assertTrue(line.endswith(request + "; file " +
                                          os.path.join(self.folder.path, "db", "KOVA.db")), line)
        # Each error-log line has its copy, in order, with the same message.
        entries = self.folder.log_entries(self)
        self.assertEqual(len(numbered), len(entries))
        for line, (number, message) in zip(numbered, entries):
            self.assertIn("]: %s: %s%s" % (number, message, request), line)
        self.assertNotIn(b"hunter2", done.stderr)

    def test_a_value_of_megabytes_gives_lines_of_a_few_kilobytes(self):
        # A 4 MiB brochure name reaches the message, the request, the listing's file and the
        # brochure data file's name: each part is cut, with its length noted.
        name = "b" * (4 << 20)
        body = ("xlid=98765&template=1&brochure=" + name).encode()
        done = e2e.run_cgi(self.folder.program, {
            "REQUEST_METHOD": "POST", "CONTENT_TYPE": "application/x-www-form-urlencoded",
            "CONTENT_LENGTH": str(len(body))}, body)
        e2e.assert_only_log_copies(self, done.stderr)
        copies = done.stderr.splitlines()
        self.assertTrue(copies)
        self.assertLess(max(len(line) for line in copies), 6000)
        self.assertIn(b"Missing Brochure Data: 98765\\bbb", done.stderr)
        self.assertIn(b"... (%d bytes)" % (len(name) + len("Missing Brochure Data: 98765\\")),
                      done.stderr)
        entries = self.folder.log_entries(self)
        self.assertTrue(entries)
        self.assertLess(max(len(message) for _, message in entries), 2100)

    def test_a_failure_reaches_the_web_servers_error_log(self):
        # The usual secure layout: the program folder cannot be written by the server's user, so
        # the program's own logs stay empty; the server's error log has the line.
        os.remove(os.path.join(self.folder.path, "flyermill.ini"))
        state = os.path.join(self.folder.root, "server")
        htdocs = os.path.join(self.folder.root, "htdocs")
        os.mkdir(state)
        os.mkdir(htdocs)
        if e2e.as_www_data():
            e2e.give_to(state, "www-data")
        port = e2e.free_port()
        # lighttpd started in the foreground leaves its children's standard error on its own;
        # the breakage log is where a daemon's CGI children write theirs too.
        log = os.path.join(state, "breakage.log")
        server = e2e.start_lighttpd(self.folder.path, state, htdocs, port,
                                    'server.breakagelog = "%s"' % log)
        try:
            e2e.curl("http://127.0.0.1:%d/cgi-bin/flyermill?xlid=98765&brochure=b.htm" % port)
            want = (": 0: No INI file found; request GET xlid=98765&brochure=b.htm; file %s"
                    % os.path.join(self.folder.path, "flyermill.ini"))
            deadline = time.monotonic() + 10
            text = ""
            while time.monotonic() < deadline and want not in text:
                if os.path.exists(log):
                    with open(log, errors="replace") as f:
                        text = f.read()
                time.sleep(0.1)
            self.assertIn(want, text)
        finally:
            server.stop()


if __name__ == "__main__":
    unittest.main()
