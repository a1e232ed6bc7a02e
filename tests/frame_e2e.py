"""End to end: the built program draws a sample brochure, as a CGI process and behind lighttpd.

The program folder is the sample one (sample/site) with the catalog made from sample/catalog.sql.
A request for a sample brochure streams "Content-Type: image/jpeg" and a JPEG of one sixth of the
background's size, writes the full-size JPEG under the brochure folder and leaves nothing in the
temporary folder; an empty brochure name streams the bare background's thumbnail; lighttpd gives
the same bytes for the same requests."""

import os
import shutil
import struct
import subprocess
import sys
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402

LISTING = 98765
BROCHURE_QUERY = "xlid=%d&brochure=brochure1.htm&template=1" % LISTING
BARE_QUERY = "xlid=%d&brochure=&template=1" % LISTING



def jpeg_size(data):
    """(width, height) of a whole JPEG (start and end markers in place), else None."""
    if data[:2] != b"\xff\xd8" or data[-2:] != b"\xff\xd9":
        return None
    i = 2
    while i + 9 <= len(data):
        if data[i] != 0xFF:
            return None
        marker = data[i + 1]
        if marker == 0xFF:
            i += 1
            continue
        length = struct.unpack(">H", data[i + 2:i + 4])[0]
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            height, width = struct.unpack(">HH", data[i + 5:i + 9])
            return width, height
        i += 2 + length
    return None


class FrameEndToEnd(unittest.TestCase):
    def setUp(self):
        self.folder = e2e.ProgramFolder()
        self.addCleanup(self.folder.remove)
        source = os.environ["FLYERMILL_SOURCE_DIR"]
        shutil.copytree(os.path.join(source, "sample", "site"), self.folder.path,
                        dirs_exist_ok=True)
        catalog = os.path.join(self.folder.path, "db", "KOVA.db")
        os.remove(catalog)
        with open(os.path.join(source, "sample", "catalog.sql"), "rb") as sql:
            subprocess.run(["sqlite3", catalog], stdin=sql, check=True, timeout=60)
        with open(os.path.join(self.folder.path, "template01.jpg"), "rb") as f:
            self.background = jpeg_size(f.read())
        self.assertIsNotNone(self.background)
        self.thumb = (self.background[0] // 6, self.background[1] // 6)
        self.tmp = os.path.join(self.folder.path, "tmp")

    def temp_files(self):
        # The font answers a run keeps for the next one are meant to stay.
        return sorted(n for n in os.listdir(self.tmp)
                      if n != ".keep" and not n.startswith(".flyermill-fonts-"))

    def cgi(self, query):
        done = e2e.run_cgi(self.folder.program, {"REQUEST_METHOD": "GET", "QUERY_STRING": query})
        head, sep, body = done.stdout.partition(b"\r\n\r\n")
        self.assertTrue(sep, "no header end in %r" % done.stdout[:200])
        self.assertIn(b"Content-Type: image/jpeg", head.split(b"\r\n"), query)
        self.assertEqual(jpeg_size(body), self.thumb, query)
        self.assertEqual(self.temp_files(), [], query)
        return body

    def test_brochure_and_bare_background_as_cgi_and_through_lighttpd(self):
        answers = {}
        answers[BROCHURE_QUERY] = self.cgi(BROCHURE_QUERY)
        full = os.path.join(self.folder.path, "brochures", str(LISTING), "brochure1-01.jpg")
        with open(full, "rb") as f:
            self.assertEqual(jpeg_size(f.read()), self.background)
        self.assertEqual(os.listdir(os.path.dirname(full)), ["brochure1-01.jpg"])

        answers[BARE_QUERY] = self.cgi(BARE_QUERY)
        for number, message in self.folder.log_entries(self):
            self.assertNotIn("[in drawTemplate]", message)

        server = self.start_lighttpd()
        self.addCleanup(server.stop)
        for query, expected in answers.items():
            url = "http://127.0.0.1:%d/cgi-bin/flyermill?%s" % (server.port, query)
            with urllib.request.urlopen(url, timeout=60) as answer:
                self.assertEqual(answer.headers.get("Content-Type"), "image/jpeg", query)
                served = answer.read()
            self.assertEqual(served, expected, query)
            self.assertEqual(self.temp_files(), [], query)

    def start_lighttpd(self):
        return e2e.start_lighttpd_for(self.folder)


if __name__ == "__main__":
    unittest.main()
