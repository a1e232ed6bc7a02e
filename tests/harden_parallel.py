"""Many requests at once through lighttpd on 127.0.0.1: the same brochure drawn by a dozen runs
together and different brochures of both layouts beside them, while a reader polls the full-size
file that those runs keep replacing. Every answer is a whole JPEG or the warning redirect, the
reader never sees half a picture, every log line is whole and nothing is left in TempPath."""

import hashlib
import http.client
import os
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
import harden_support as hs  # noqa: E402

SAME = "xlid=98765&brochure=brochure1.htm&template=1"
REQUESTS = ([SAME] * 12
            + ["xlid=98765&brochure=brochure1.htm&template=2"] * 6
            + ["xlid=24680&brochure=brochure1.htm&template=1"] * 4
            + ["xlid=13579&brochure=brochure1.htm&template=2"] * 4
            + ["id=SAMPLE-1&brochure=brochure1.htm&template=1"] * 4
            + ["id=B777&brochure=brochure1.htm&template=2"] * 2
            + ["xlid=98765&brochure=&template=2"] * 4)


def running_programs():
    count = 0
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open("/proc/%s/comm" % pid, "rb") as f:
                    count += f.read().strip() == b"flyermill"
            except OSError:
                pass
    return count


class ParallelThroughLighttpd(unittest.TestCase):
    def test_many_runs_at_once(self):
        folder = hs.SampleFolder()
        self.addCleanup(folder.remove)
        watched = folder.full_size(98765)
        server = hs.start_lighttpd(folder)
        answers = [None] * len(REQUESTS)
        done = threading.Event()
        reads = {"absent": 0, "whole": 0, "partial": []}
        contents = {}
        peak = [0]
        try:
            start = threading.Barrier(len(REQUESTS))

            def ask(i):
                start.wait(timeout=60)
                conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=240)
                try:
                    conn.request("GET", "/cgi-bin/flyermill?" + REQUESTS[i])
                    resp = conn.getresponse()
                    answers[i] = (resp.status, resp.getheader("Content-Type"),
                                  resp.getheader("Location"), resp.read())
                finally:
                    conn.close()

            def poll():
                while not done.is_set():
                    try:
                        with open(watched, "rb") as f:
                            data = f.read()
                    except FileNotFoundError:
                        reads["absent"] += 1
                        time.sleep(0.001)
                        continue
                    if data[:2] == b"\xff\xd8" and data[-2:] == b"\xff\xd9":
                        reads["whole"] += 1
                        contents.setdefault(hashlib.sha256(data).digest(), data)
                    else:
                        reads["partial"].append(len(data))

            def count():
                while not done.is_set():
                    peak[0] = max(peak[0], running_programs())
                    time.sleep(0.05)

            helpers = [threading.Thread(target=poll), threading.Thread(target=count)]
            askers = [threading.Thread(target=ask, args=(i,)) for i in range(len(REQUESTS))]
            for t in helpers + askers:
                t.start()
            for t in askers:
                t.join(timeout=300)
            done.set()
            for t in helpers:
                t.join(timeout=30)
        finally:
            done.set()
            server.stop()

        print("\nrequests sent at once: %d; flyermill processes seen at once: %d; reads of the "
              "full-size file: %d whole, %d absent, %d partial"
              % (len(REQUESTS), peak[0], reads["whole"], reads["absent"], len(reads["partial"])),
              file=sys.stderr)
        for query, answer in zip(REQUESTS, answers):
            with self.subTest(query):
                self.assertIsNotNone(answer, "no answer")
                status, content_type, location, body = answer
                if status == 302:
                    self.assertEqual(location, e2e.WARNING_ICON)
                else:
                    self.assertEqual((status, content_type), (200, "image/jpeg"))
                    self.assertTrue(hs.is_whole_jpeg(body), "broken picture, %d bytes" % len(body))
        self.assertEqual(reads["partial"], [], "the reader saw partial pictures")
        self.assertGreater(reads["whole"], 0)
        for data in contents.values():
            self.assertTrue(hs.is_whole_jpeg(data))
        # The runs that drew the same brochure all answered with a picture.
        self.assertTrue(all(a[0] == 200 for q, a in zip(REQUESTS, answers) if q == SAME))

        for number, message in folder.log_entries(self):
            self.assertNotIn("[in drawTemplate]", message)
        self.assertEqual(folder.db_log_messages(self), [])
        self.assertEqual(folder.temp_files(), [])
        # Only the brochures themselves are left: no claimed name of a run stays behind.
        left = sorted(os.path.relpath(os.path.join(top, n), folder.path)
                      for top, _, names in os.walk(os.path.join(folder.path, "brochures"))
                      for n in names if not n.startswith("."))
        self.assertEqual(left, ["brochures/1001/brochure1-01.jpg",
                                "brochures/13579/brochure1-02.jpg",
                                "brochures/24680/brochure1-01.jpg",
                                "brochures/24680/brochure1-02.jpg",
                                "brochures/98765/brochure1-01.jpg",
                                "brochures/98765/brochure1-02.jpg"])


if __name__ == "__main__":
    unittest.main()
