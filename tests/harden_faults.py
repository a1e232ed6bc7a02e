"""Faults of every outside part, through the real program run as a CGI process on the sample
program folder: each run ends with exit 0 and the normal answer (the picture, or the warning
redirect after one error-log line; a photo that is no picture leaves only its own place empty,
with its log line), an earlier full-size brochure stays whole, and nothing is left in TempPath.

"Unreadable" files are real ones (mode 000): as root the program runs as www-data, for whom the
mode holds. The catalog that cannot be opened at all (missing, or a folder in its place) costs the
program's full retry of 100 attempts 200 ms apart; those cases run in harden_catalog_test, where
a test hook shortens the retry. A corrupt catalog fails at once and runs here."""

import http.server
import os
import shutil
import socketserver
import struct
import sys
import threading
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
import harden_support as hs  # noqa: E402

LISTING = 98765
QUERY = "xlid=%d&brochure=brochure1.htm&template=1" % LISTING
AGENT_QUERY = "xlid=24680&brochure=brochure1.htm&template=2"
NOT_A_PICTURE = b"GIF89a, JFIF and BM, but not a picture\r\n" * 20
# What giflib says of it, as the photo's log line gives it.
NOT_A_PICTURE_REASON = "damaged GIF: Wrong record type detected"
# A TrueType header followed by nothing usable.
NOT_A_FONT = b"\x00\x01\x00\x00\x00\x0c\x00\x80\x00\x03\x00\x40" + b"\xff" * 4000

with open("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", "rb") as _font:
    REAL_FONT = _font.read()
FONT_NAMES = ("Times New Roman.ttf", "times.ttf", "Arial.ttf", "arial.ttf",
              "LiberationSerif-Regular.ttf", "LiberationSans-Regular.ttf",
              "LiberationSans-Bold.ttf", "Myriad Pro.ttf")


def png_1x1():
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\x00\x00")) + chunk(b"IEND", b""))


class ChartService:
    """A chart service on 127.0.0.1 that answers every request with a small PNG."""

    def __init__(self):
        body = png_1x1()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "image/png")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = socketserver.TCPServer(("127.0.0.1", 0), Handler)
        self.base = "http://127.0.0.1:%d" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(timeout=10)


def garble(path):
    with open(path, "wb") as f:
        f.write(NOT_A_PICTURE)


def lock(path):
    os.chmod(path, 0)


def put_fonts(folder, text, mode):
    fonts = os.path.join(folder.path, "fonts")
    os.mkdir(fonts)
    for name in FONT_NAMES:
        with open(os.path.join(fonts, name), "wb") as f:
            f.write(text)
        os.chmod(os.path.join(fonts, name), mode)


def file_in_place_of_listing_folder(folder):
    shutil.rmtree(os.path.join(folder.path, "brochures", str(LISTING)))
    with open(os.path.join(folder.path, "brochures", str(LISTING)), "wb") as f:
        f.write(b"not a folder")


def killed_converter(folder):
    converter = os.path.join(folder.path, "png2bmp")
    with open(converter, "w") as f:
        f.write("#!/bin/sh\nkill -KILL $$\n")
    os.chmod(converter, 0o755)


FAILED = " [in drawTemplate]"
PHOTO_1 = "wwwroot/photo/65/98765-1.jpg"
AGENT_PHOTO = "agents/jdoe.jpg"
# A brochure made without one of its photos: a picture, not the one of the clean run.
WITHOUT_PHOTO = "without photo"


def cut_in_half(path):
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(data[:len(data) // 2])


def invalid_photo(folder, relative, reason, whose):
    """The error-log line of a photo that is no picture the program can draw."""
    path = os.path.join(os.path.realpath(folder.path), relative)
    return "Invalid picture: %s (%s) [%s]" % (path, reason, whose)


def access_denied_photo(folder, relative, whose):
    """The error-log line of a photo the run's user may not read: its box is left empty."""
    path = os.path.join(os.path.realpath(folder.path), relative)
    return "Path/File access error: %s (permission denied) [%s]" % (path, whose)


def access_denied(relative, reason="permission denied"):
    """The line of a drawing ended by a file or folder the run's user may not read or write."""
    return lambda f: "Path/File access error (%s: %s)%s" % (
        os.path.join(os.path.realpath(f.path), relative), reason, FAILED)


# name, set-up (on the folder, before it is given to the run's user), query, picture expected
# (False for the warning redirect, True for the clean run's picture, or WITHOUT_PHOTO), the error
# log's entries as (number, message or a function of the folder giving it).
CASES = [
    ("catalog corrupt", lambda f: garble(f.catalog), QUERY, False,
     [("26", "[SQLite]file is not a database (26)" + FAILED)]),
    ("catalog truncated", lambda f: os.truncate(f.catalog, 1000), QUERY, False, None),
    ("listing's brochure folder is a file", file_in_place_of_listing_folder, QUERY, False,
     [("75", access_denied("brochures/%d" % LISTING, "file exists"))]),
    ("listing's brochure folder not writable",
     lambda f: os.chmod(os.path.join(f.path, "brochures", str(LISTING)), 0o555), QUERY, False,
     [("75", access_denied("brochures/%d/" % LISTING))]),
    ("listing photo corrupt", lambda f: garble(os.path.join(f.path, PHOTO_1)), QUERY, WITHOUT_PHOTO,
     [("481", lambda f: invalid_photo(f, PHOTO_1, NOT_A_PICTURE_REASON,
                                      "listing 98765, photo 1"))]),
    ("listing photo cut short", lambda f: cut_in_half(os.path.join(f.path, PHOTO_1)), QUERY,
     WITHOUT_PHOTO,
     [("481", lambda f: invalid_photo(f, PHOTO_1, "cut short", "listing 98765, photo 1"))]),
    ("listing photo unreadable", lambda f: lock(os.path.join(f.path, "wwwroot/photo/65/98765-3.jpg")),
     QUERY, WITHOUT_PHOTO,
     [("75", lambda f: access_denied_photo(f, "wwwroot/photo/65/98765-3.jpg",
                                           "listing 98765, photo 3"))]),
    # A photo folder the user may not search: its photos are there, not missing.
    ("listing photo folder unreadable", lambda f: lock(os.path.join(f.path, "wwwroot/photo/65")),
     QUERY, WITHOUT_PHOTO,
     [("75", lambda f, n=n: access_denied_photo(f, "wwwroot/photo/65/98765-%d.jpg" % n,
                                                "listing 98765, photo %d" % n))
      for n in range(1, 6)]),
    ("layout picture corrupt", lambda f: garble(os.path.join(f.path, "features.gif")), QUERY, False,
     [("481", "Invalid picture" + FAILED)]),
    ("layout picture unreadable", lambda f: lock(os.path.join(f.path, "arrow.gif")), QUERY, False,
     [("75", access_denied("arrow.gif"))]),
    ("background corrupt", lambda f: garble(os.path.join(f.path, "template01.jpg")), QUERY, False,
     [("481", "Invalid picture [in Class_Initialize]")]),
    ("agent photo corrupt", lambda f: garble(os.path.join(f.path, AGENT_PHOTO)), AGENT_QUERY,
     WITHOUT_PHOTO,
     [("481", lambda f: invalid_photo(f, AGENT_PHOTO, NOT_A_PICTURE_REASON,
                                      "listing 24680, agent photo"))]),
    ("agent photo unreadable", lambda f: lock(os.path.join(f.path, AGENT_PHOTO)), AGENT_QUERY,
     WITHOUT_PHOTO,
     [("75", lambda f: access_denied_photo(f, AGENT_PHOTO, "listing 24680, agent photo"))]),
    ("brochure data unreadable",
     lambda f: lock(os.path.join(f.path, "docs/property/65/98765/brochure1.htm")), QUERY, False,
     [("75", "Path/File access error" + FAILED)]),
    ("fonts folder with corrupt faces", lambda f: put_fonts(f, NOT_A_FONT, 0o644), QUERY, True, []),
    ("fonts folder with unreadable faces",
     lambda f: put_fonts(f, REAL_FONT, 0), QUERY, True, []),
    ("converter killed", killed_converter, QUERY, False, [("53", None)]),
]


class FaultTest(unittest.TestCase):
    def setUp(self):
        self.service = ChartService()
        self.addCleanup(self.service.stop)
        self.user = "www-data" if e2e.as_www_data() else None

    def sample(self):
        settings = dict(e2e.SETTINGS)
        settings["qr service base"] = self.service.base
        folder = hs.SampleFolder(settings=settings)
        self.addCleanup(folder.remove)
        return folder

    def run_as_web_server(self, folder, query, **kwargs):
        if self.user:
            folder.give_to(self.user)
            kwargs["user"] = self.user
        done = folder.get(query, **kwargs)
        self.assertEqual(done.returncode, 0, done.stderr)
        e2e.assert_only_log_copies(self, done.stderr)
        return done

    def test_each_fault_ends_in_the_normal_answer(self):
        # The answer of the run with nothing broken, for the cases that must still give it.
        clean = self.sample()
        baseline = hs.split_answer(self.run_as_web_server(clean, QUERY).stdout)[1]
        self.assertTrue(hs.is_whole_jpeg(baseline))

        for name, setup, query, picture, entries in CASES:
            with self.subTest(name):
                folder = self.sample()
                # An earlier brochure of the listing, which a failed run must leave as it was.
                earlier = folder.full_size(LISTING)
                os.makedirs(os.path.dirname(earlier))
                shutil.copy(os.path.join(folder.path, "logo02.jpg"), earlier)
                with open(earlier, "rb") as f:
                    earlier_bytes = f.read()
                setup(folder)
                head, body = hs.split_answer(self.run_as_web_server(folder, query).stdout)
                if picture:
                    self.assertIn(b"Content-Type: image/jpeg", head.split(b"\r\n"))
                    self.assertTrue(hs.is_whole_jpeg(body))
                    if picture == WITHOUT_PHOTO:
                        self.assertNotEqual(body, baseline)
                        with open(folder.full_size(LISTING if query == QUERY else 24680,
                                                   layout="01" if query == QUERY else "02"),
                                  "rb") as f:
                            self.assertTrue(hs.is_whole_jpeg(f.read()))
                    elif query == QUERY:
                        self.assertEqual(body, baseline)
                else:
                    self.assertEqual(head + b"\r\n\r\n", e2e.REDIRECT)
                    self.assertEqual(body, b"")
                logged = folder.log_entries(self)
                if entries is None:
                    self.assertEqual(len(logged), 1, logged)
                    self.assertTrue(logged[0][1].endswith(FAILED), logged)
                else:
                    self.assertEqual(len(logged), len(entries), logged)
                    for (number, message), (want_number, want_message) in zip(logged, entries):
                        self.assertEqual(number, want_number, logged)
                        if want_message is None:
                            self.assertTrue(message.endswith(FAILED), logged)
                        elif callable(want_message):
                            self.assertEqual(message, want_message(folder))
                        else:
                            self.assertEqual(message, want_message)
                folder.db_log_messages(self)
                self.assertEqual(folder.temp_files(), [])
                if os.path.isdir(os.path.dirname(earlier)) and not picture:
                    os.chmod(os.path.dirname(earlier), 0o755)
                    with open(earlier, "rb") as f:
                        self.assertEqual(f.read(), earlier_bytes, "the earlier brochure changed")
                    self.assertEqual(os.listdir(os.path.dirname(earlier)), ["brochure1-01.jpg"])

    def test_folders_the_web_server_may_not_write_are_named(self):
        # The brochure folder and the temporary folder owned by root, as a site that made them
        # with sudo has them: the warning redirect, and the line says which folder and why.
        if not self.user:
            self.skipTest("only root can run the program as the web server's user")
        for name, relative in [("brochures", "brochures/"), ("temporary folder", "tmp/")]:
            with self.subTest(name):
                folder = self.sample()
                folder.give_to(self.user)
                os.chown(os.path.join(folder.path, relative), 0, 0)
                done = folder.get(QUERY, user=self.user)
                self.assertEqual(done.stdout, e2e.REDIRECT)
                e2e.assert_only_log_copies(self, done.stderr)
                line = access_denied(relative)(folder)
                self.assertEqual(folder.log_entries(self), [("75", line)])
                self.assertIn(b"]: 75: " + line.encode(), done.stderr)

    def test_missing_pictures_name_their_path_on_standard_error(self):
        # The log keeps its short lines (a Windows path for a layout picture), which sites match;
        # the copy on standard error names the path each was looked for at.
        folder = self.sample()
        os.remove(os.path.join(folder.path, PHOTO_1))
        os.remove(os.path.join(folder.path, "features.gif"))
        done = self.run_as_web_server(folder, QUERY)
        real = os.path.realpath(folder.path)
        self.assertEqual(folder.log_entries(self), [("0", "Image Missing: .\\features.gif"),
                                                    ("0", "Image Missing: 98765-1.jpg")])
        copies = done.stderr.decode().splitlines()
        for message, path in (("Image Missing: .\\features.gif", "features.gif"),
                              ("Image Missing: 98765-1.jpg", PHOTO_1)):
            self.assertTrue([c for c in copies if ("]: 0: %s;" % message) in c
                             and c.endswith("; file " + os.path.join(real, path))], copies)

    def test_output_closed_by_the_web_server(self):
        # The web server closes its end before the program writes: the run still ends normally,
        # keeps its full-size brochure and deletes its small copy.
        folder = self.sample()
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            done = self.run_as_web_server(folder, QUERY, stdout=write_end)
        finally:
            os.close(write_end)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(folder.temp_files(), [])
        with open(folder.full_size(LISTING), "rb") as f:
            self.assertTrue(hs.is_whole_jpeg(f.read()))
        for number, message in folder.log_entries(self):
            self.assertNotIn(FAILED, message)

    def test_password_never_in_logs_answers_or_files(self):
        # A known password in the settings; the runs that fail in the catalog and the ones that
        # draw, with and without the debug switch, leave it nowhere.
        secret = b"Pw-K3pt-0ut-9"
        settings = dict(e2e.SETTINGS)
        settings["db user"] = "flyer"
        settings["db password"] = secret.decode()
        folder = hs.SampleFolder(settings=settings)
        self.addCleanup(folder.remove)
        outputs = []
        for query in (QUERY, QUERY + "&debug=1", "id=A123&brochure=brochure1.htm&template=2"):
            done = self.run_as_web_server(folder, query)
            outputs += [done.stdout, done.stderr]
        garble(folder.catalog)
        for query in (QUERY, "id=A123&brochure=brochure1.htm"):
            done = self.run_as_web_server(folder, query)
            outputs += [done.stdout, done.stderr]
        self.assertIn(("26", "[SQLite]file is not a database (26)" + FAILED),
                      folder.log_entries(self))
        for top, _, names in os.walk(folder.root):
            for name in names:
                path = os.path.join(top, name)
                if os.path.islink(path) or name.endswith(".ini"):
                    continue
                with open(path, "rb") as f:
                    outputs.append(f.read())
        self.assertFalse([o[:80] for o in outputs if secret in o])


if __name__ == "__main__":
    unittest.main()
