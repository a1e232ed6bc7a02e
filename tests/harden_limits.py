"""Limits of one run, whatever the input: the peak memory of the program (measured by
/usr/bin/time as the largest resident set) stays under 200 MiB, and every run ends (each is given
a generous time limit, far above what a run takes). Inputs: pictures that claim 60000 x 60000
pixels (JPEG photo, JPEG background, GIF and BMP layout pictures), a 10 MiB multipart body,
tens of thousands of parameters, and brochure data files of a million lines."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
import harden_support as hs  # noqa: E402

LIMIT_KIB = 200 * 1024
# A brochure data file is read whole (at most 64 MiB) and only the features a page can show are
# kept: a run stays within what SECURITY.md states for every input.
DATA_LIMIT_KIB = 130 * 1024
QUERY = "xlid=98765&brochure=brochure1.htm&template=%d"
DATA_FILE = "docs/property/65/98765/brochure1.htm"
LINES = 1000000


def jpeg_claiming(data, width, height):
    """The JPEG `data` with its frame header changed to claim width x height pixels."""
    i = 2
    while i + 9 <= len(data):
        marker = data[i + 1]
        length = struct.unpack(">H", data[i + 2:i + 4])[0]
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            return data[:i + 5] + struct.pack(">HH", height, width) + data[i + 9:]
        i += 2 + length
    raise ValueError("no frame header")


def gif_claiming(width, height):
    screen = struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    image = b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    return b"GIF89a" + screen + image + b"\x02\x02\x4c\x01\x00\x3b"


def bmp_claiming(width, height):
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, 0, 2835, 2835, 0, 0)
    pixels = b"\x80" * 4096
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, 54) + info + pixels


def multipart(size):
    head = (b"--LimitBoundary\r\nContent-Disposition: form-data; name=\"photo\"; "
            b"filename=\"big.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n")
    tail = (b"\r\n--LimitBoundary\r\nContent-Disposition: form-data; name=\"xlid\"\r\n\r\n98765"
            b"\r\n--LimitBoundary--\r\n")
    return head + b"\xff" * (size - len(head) - len(tail)) + tail


class Limits(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.peaks = []

    @classmethod
    def tearDownClass(cls):
        print("\npeak resident memory per run (KiB):", file=sys.stderr)
        for name, kib in cls.peaks:
            print("  %-48s %7d" % (name, kib), file=sys.stderr)

    def setUp(self):
        self.folder = hs.SampleFolder()
        self.addCleanup(self.folder.remove)

    def measured(self, name, env, body=b"", limit=LIMIT_KIB):
        """Runs the program once under /usr/bin/time; returns its standard output after checking
        the exit status, standard error and the peak memory."""
        full_env = {"PATH": "/usr/bin:/bin", "GATEWAY_INTERFACE": "CGI/1.1",
                    "SERVER_PROTOCOL": "HTTP/1.1", "SERVER_NAME": "127.0.0.1",
                    "REQUEST_METHOD": "GET", "LSAN_OPTIONS": "print_suppressions=0"}
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if key in os.environ:
                full_env[key] = os.environ[key]
        full_env.update(env)
        with tempfile.NamedTemporaryFile(prefix="flyermill-peak-") as peak, \
                tempfile.TemporaryFile() as stdin:
            stdin.write(body)
            stdin.seek(0)
            done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name,
                                   self.folder.program], env=full_env, stdin=stdin,
                                  capture_output=True, timeout=120, cwd="/")
            with open(peak.name) as f:
                kib = int(f.read().split()[-1])
        self.peaks.append((name, kib))
        self.assertEqual(done.returncode, 0, done.stderr)
        e2e.assert_only_log_copies(self, done.stderr)
        # A sanitizer build carries its own shadow memory; the bound is for the program's own.
        if os.environ.get("FLYERMILL_SANITIZE", "OFF").upper() not in ("ON", "1", "TRUE", "YES"):
            self.assertLess(kib, limit, name)
        self.assertEqual(self.folder.temp_files(), [])
        self.folder.log_entries(self)
        return done.stdout

    def expect_redirect(self, out, number, message):
        self.assertEqual(out, e2e.REDIRECT)
        self.assertIn((number, message), self.folder.log_entries(self))

    def put(self, relative, data):
        with open(os.path.join(self.folder.path, relative), "wb") as f:
            f.write(data)

    def test_pictures_claiming_huge_sizes(self):
        photo = os.path.join(self.folder.path, "wwwroot/photo/65/98765-1.jpg")
        with open(photo, "rb") as f:
            real = f.read()
        cases = [
            ("JPEG photo claiming 60000 x 60000", "wwwroot/photo/65/98765-1.jpg",
             jpeg_claiming(real, 60000, 60000), 1),
            ("JPEG background claiming 60000 x 60000", "template02.jpg",
             jpeg_claiming(real, 60000, 60000), 2),
            ("GIF layout picture claiming 60000 x 60000", "features.gif",
             gif_claiming(60000, 60000), 1),
            ("BMP as layout picture claiming 60000 x 60000", "arrow.gif",
             bmp_claiming(60000, 60000), 1),
            ("BMP logo claiming 60000 x -60000", "logo02.jpg", bmp_claiming(60000, -60000), 2),
        ]
        for name, relative, data, layout in cases:
            with self.subTest(name):
                with open(os.path.join(self.folder.path, relative), "rb") as f:
                    before = f.read()
                self.put(relative, data)
                out = self.measured(name, {"QUERY_STRING": QUERY % layout})
                entries = self.folder.log_entries(self)
                self.assertEqual(len(entries), 1, entries)
                if relative.startswith("wwwroot/photo/"):
                    # A photo is left out of the brochure, which is made all the same.
                    self.assertIn(b"Content-Type: image/jpeg", out.split(b"\r\n\r\n")[0])
                    self.assertEqual(entries[0][0], "481")
                    self.assertIn("(dimensions 60000 x 60000 over the limit", entries[0][1])
                    self.assertTrue(entries[0][1].endswith("[listing 98765, photo 1]"), entries)
                else:
                    self.assertEqual(out, e2e.REDIRECT)
                    self.assertTrue(entries[0][1].endswith("]"), entries)
                self.put(relative, before)
                os.remove(os.path.join(self.folder.path, "flyermill.err.log"))

    def test_large_bodies_and_many_parameters(self):
        body = multipart(10 * 1024 * 1024)
        many = "&".join("p%d=%d" % (i, i) for i in range(50000))
        # The environment holds one variable of at most 128 KiB.
        many_in_query = "&".join("q%d=1" % i for i in range(12000))
        cases = [
            ("10 MiB multipart body", {"REQUEST_METHOD": "POST",
                                        "QUERY_STRING": "brochure=brochure1.htm&template=1",
                                        "CONTENT_TYPE": "multipart/form-data; boundary=LimitBoundary",
                                        "CONTENT_LENGTH": str(len(body))}, body),
            ("50000 parameters in the body", {"REQUEST_METHOD": "POST",
                                               "QUERY_STRING": QUERY % 1,
                                               "CONTENT_TYPE": "application/x-www-form-urlencoded",
                                               "CONTENT_LENGTH": str(len(many))},
             many.encode()),
            ("12000 parameters in the query", {"QUERY_STRING": many_in_query + "&" + QUERY % 2},
             b""),
            ("one parameter named 50000 times", {"REQUEST_METHOD": "POST",
                                                  "QUERY_STRING": QUERY % 1,
                                                  "CONTENT_TYPE":
                                                      "application/x-www-form-urlencoded",
                                                  "CONTENT_LENGTH": str(len(many) + 0)},
             many.replace("p", "xlid").encode()[:len(many)]),
        ]
        for name, env, data in cases:
            with self.subTest(name):
                head, picture = hs.split_answer(self.measured(name, env, data))
                self.assertIn(b"Content-Type: image/jpeg", head.split(b"\r\n"))
                self.assertTrue(hs.is_whole_jpeg(picture))

    def test_brochure_data_of_a_million_lines(self):
        feature = b'<input type="hidden" name="feat1" value="Pool">\n'
        long_feature = b'<input type="hidden" name="feat1" value="Sunny kitchen with a view">\r\n'
        cases = [
            ("a million feature lines, layout 01", feature * LINES, 1),
            ("a million feature lines, layout 02", feature * LINES, 2),
            ("a million lines, above 64 MiB", long_feature * LINES, 1),
            ("a million photo offers", b'<input type="hidden" name="map1" value="1">\n' * LINES,
             1),
            ("a million lines without hidden fields", b"<p>just text</p>\r" * LINES, 2),
            ("one line of 20 MB", b'<input type="hidden" name="feat1" value="'
             + b"x" * 20000000 + b'">', 1),
        ]
        numbered = b"".join(b'<input type="hidden" name="feat%d" value="Pool">\n' % n
                            for n in range(1, LINES + 1))
        cases += [("a million numbered features, layout %02d" % layout, numbered, layout)
                  for layout in (1, 2)]
        for name, text, layout in cases:
            with self.subTest(name):
                self.put(DATA_FILE, text)
                log = os.path.join(self.folder.path, "flyermill.err.log")
                if os.path.exists(log):
                    os.remove(log)
                out = self.measured(name, {"QUERY_STRING": QUERY % layout}, limit=DATA_LIMIT_KIB)
                if name.startswith("a million numbered"):
                    # Both layouts count every feature with text their rule gives the list.
                    lines = [m for _, m in self.folder.log_entries(self)
                             if m.startswith("Features left out: ")]
                    self.assertEqual(len(lines), 1, lines)
                    self.assertIn(" of %d drawn for listing 98765" % LINES, lines[0])
                head, picture = hs.split_answer(out)
                if picture is not None and picture:
                    self.assertTrue(hs.is_whole_jpeg(picture))
                else:
                    self.assertEqual(out, e2e.REDIRECT)


if __name__ == "__main__":
    unittest.main()
