"""A FastCGI worker over many requests, as one runs for months under spawn-fcgi: its memory stays
flat whatever its photos' EXIF orientation, and a file its caches keep (a layout picture, the
settings file) rewritten in place with the same size and its old modification time put back is
seen as changed on the next request. The worker is the built program on a unix socket, driven by
cgi-fcgi (see fastcgi_test.py)."""

import os
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
import harden_support as hs  # noqa: E402
from fastcgi_test import Worker, get  # noqa: E402

ORIENTATIONS = (1, 3, 6, 8)
# Listing A123 (98765) shows five listing photos; B777 (24680) three, and its agent's photo in
# layout 02's contact block.
REQUESTS = [("id=A123&brochure=brochure1.htm&template=%d" % layout, "98765")
            for layout in (1, 2)] + [
    ("id=B777&brochure=brochure1.htm&template=%d" % layout, "24680") for layout in (1, 2)]
PHOTO_FOLDER = {"98765": "65", "24680": "80"}


def with_orientation(jpeg, orientation):
    """The JPEG with an EXIF segment holding only the orientation tag, as a phone writes it."""
    tiff = b"MM\x00\x2a" + struct.pack(">I", 8) + struct.pack(">H", 1)
    tiff += struct.pack(">HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack(">I", 0)
    body = b"Exif\x00\x00" + tiff
    return jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body + jpeg[2:]


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS for %d" % pid)


class LongRunTest(unittest.TestCase):
    def setUp(self):
        self.folder = hs.SampleFolder()
        self.addCleanup(self.folder.remove)
        self.worker = Worker(self.folder.program, self.folder.root)
        self.addCleanup(self.worker.stop)

    def path(self, *parts):
        return os.path.join(self.folder.path, *parts)

    def put(self, relative, data):
        with open(self.path(relative), "wb") as f:
            f.write(data)

    def test_memory_stays_flat_over_requests_with_turned_photos(self):
        # Photos of a few megapixels are decoded at full scale into their boxes; turned ones are
        # decoded whole and turned in a second bitmap, the path that once kept memory behind.
        photos = []
        for size in ("1600x1200", "1200x900"):
            done = subprocess.run(["convert", "-size", size, "gradient:navy-orange", "-quality",
                                   "85", "jpg:-"], capture_output=True, check=True, timeout=60)
            photos.append(done.stdout)

        def prepare(n):
            """Request n: every orientation among the listing photos, shifted from request to
            request, and the agent photo in an orientation of its own."""
            for xlid, count in (("98765", 5), ("24680", 3)):
                for k in range(1, count + 1):
                    orientation = ORIENTATIONS[(n + k) % len(ORIENTATIONS)]
                    self.put("wwwroot/photo/%s/%s-%d.jpg" % (PHOTO_FOLDER[xlid], xlid, k),
                             with_orientation(photos[k % 2], orientation))
            agent = ORIENTATIONS[(n // len(REQUESTS)) % len(ORIENTATIONS)]
            self.put("agents/jdoe.jpg", with_orientation(photos[n % 2], agent))

        def settled_kib():
            # The worker gives back picture memory after it has answered: measured once it waits.
            time.sleep(0.3)
            return resident_kib(self.worker.process.pid)

        sizes = {}
        for n in range(1, 51):
            prepare(n)
            query, _ = REQUESTS[n % len(REQUESTS)]
            answer = self.worker.ask(*get(query))
            self.assertTrue(answer.startswith(b"Content-Type: image/jpeg"), answer[:200])
            if n % 10 == 0:
                sizes[n] = settled_kib()
        self.assertIsNone(self.worker.process.poll(), self.worker.errors())
        # No photo was refused: every one was drawn.
        self.assertNotIn("481", [number for number, _ in self.folder.log_entries(self)])
        # A sanitizer build holds freed memory back in its quarantine to catch late uses, so its
        # resident size grows by design; there the requests still run under its checks.
        if os.environ.get("FLYERMILL_SANITIZE", "OFF").upper() in ("ON", "1", "TRUE", "YES"):
            return
        for n in (20, 30, 40, 50):
            self.assertLessEqual(abs(sizes[n] - sizes[10]), 2048,
                                 "resident KiB by request: %r" % sizes)

    def rewrite_in_place(self, relative, change):
        """Writes `change(bytes)` (of the same length) over the file in place and puts its access
        and modification times back, as a restore tool or `touch -r` leaves it."""
        full = self.path(relative)
        before = os.stat(full)
        with open(full, "rb") as f:
            data = f.read()
        new = change(data)
        self.assertEqual(len(new), len(data))
        self.assertNotEqual(new, data)
        # The change time the worker saw must be behind the one the rewrite gives.
        time.sleep(0.05)
        with open(full, "r+b") as f:
            f.write(new)
        os.utime(full, ns=(before.st_atime_ns, before.st_mtime_ns))
        after = os.stat(full)
        self.assertEqual((after.st_size, after.st_mtime_ns, after.st_ino),
                         (before.st_size, before.st_mtime_ns, before.st_ino))

    def test_a_file_rewritten_in_place_with_its_old_times_is_seen(self):
        query = "id=A123&brochure=brochure1.htm&template=1"
        first = self.worker.ask(*get(query))
        self.assertTrue(first.startswith(b"Content-Type: image/jpeg"), first[:200])

        # The feature heading's colour table turned around: another picture of the same size.
        def other_colours(gif):
            flags = gif[10]
            self.assertTrue(flags & 0x80, "features.gif has a global colour table")
            table = 3 * (2 << (flags & 7))
            colours = gif[13:13 + table]
            inverted = bytes(255 - b for b in colours)
            return gif[:13] + inverted + gif[13 + table:]

        self.rewrite_in_place("features.gif", other_colours)
        changed = self.worker.ask(*get(query))
        self.assertTrue(changed != first, "the worker drew the old heading")
        cgi = e2e.run_cgi(self.folder.program, {"REQUEST_METHOD": "GET", "QUERY_STRING": query})
        self.assertTrue(changed == cgi.stdout)

        # The settings file: another site name of the same length in the warning redirect.
        # A photo put in a box the layout does not have fails the drawing: the warning redirect.
        with open(self.path("docs", "property", "65", "98765", "broken.htm"), "w") as f:
            f.write('<input type="hidden" name="map1" value="1">\r\n'
                    '<input type="hidden" name="ind1" value="6">\r\n')
        broken = get("id=A123&brochure=broken.htm&template=2")
        self.assertIn(b"www.example-homes.com", self.worker.ask(*broken)[:200])
        self.rewrite_in_place(self.folder.stem + ".ini",
                              lambda text: text.replace(b"example-homes.com", b"example-house.com"))
        self.assertIn(b"www.example-house.com", self.worker.ask(*broken)[:200])
        self.assertIsNone(self.worker.process.poll(), self.worker.errors())


if __name__ == "__main__":
    unittest.main()
