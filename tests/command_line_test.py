"""The program run from a shell or a job (render, render-all, --help, --version, exit statuses),
and the copies of its log lines on standard error, also as a web server's error log shows them."""

import os
import pty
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
