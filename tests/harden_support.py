"""Shared pieces of the hardening tests: the sample program folder with its catalog and converter,
lighttpd on 127.0.0.1 in front of it, and checks for whole pictures and whole log lines."""

import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402

# One database-log line: general date, TAB, process id, TAB, message, CR LF.
DB_LOG_LINE = re.compile(rb"\d{1,2}/\d{1,2}/\d{4}( \d{1,2}:\d{2}:\d{2} [AP]M)?\t(\d+)\t([^\r\n]*)\r\n")



def source_dir():
    return os.environ["FLYERMILL_SOURCE_DIR"]


class SampleFolder(e2e.ProgramFolder):
    """The sample program folder (sample/site), its catalog built from sample/catalog.sql, and the
    PNG-to-BMP converter beside the program when the build made one."""

    def __init__(self, settings=e2e.SETTINGS):
        super().__init__(settings=settings)
        shutil.copytree(os.path.join(source_dir(), "sample", "site"), self.path,
                        dirs_exist_ok=True)
        self.catalog = os.path.join(self.path, "db", "KOVA.db")
        os.remove(self.catalog)
        with open(os.path.join(source_dir(), "sample", "catalog.sql"), "rb") as sql:
            subprocess.run(["sqlite3", self.catalog], stdin=sql, check=True, timeout=60)
        converter = os.path.join(os.path.dirname(e2e.program_path()), "png2bmp")
        if os.path.isfile(converter):
            shutil.copy2(converter, os.path.join(self.path, "png2bmp"))
        self.tmp = os.path.join(self.path, "tmp")

    def temp_files(self):
        return sorted(n for n in os.listdir(self.tmp) if not n.startswith("."))

    def db_log(self):
        try:
            with open(os.path.join(self.path, self.stem + ".log"), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def db_log_messages(self, test):
        """The messages of the database log; fails `test` on any malformed text."""
        log = self.db_log()
        messages, at = [], 0
        for m in DB_LOG_LINE.finditer(log):
            test.assertEqual(m.start(), at, "stray text in database log: %r" % log[at:at + 200])
            at = m.end()
            messages.append(m.group(3).decode("latin-1"))
        test.assertEqual(at, len(log), "stray text in database log: %r" % log[at:at + 200])
        return messages

    def full_size(self, xlid, brochure="brochure1", layout="01"):
        return os.path.join(self.path, "brochures", str(xlid), "%s-%s.jpg" % (brochure, layout))

    def get(self, query, timeout=60, **kwargs):
        """Runs one GET as a CGI process; returns the completed process."""
        return e2e.run_cgi(self.program, {"REQUEST_METHOD": "GET", "QUERY_STRING": query},
                           timeout=timeout, **kwargs)


def split_answer(out):
    """(head, body) of a CGI answer, or (out, None) when it has no header end."""
    head, sep, body = out.partition(b"\r\n\r\n")
    return (head, body) if sep else (out, None)


def is_whole_jpeg(data):
    """True when `data` starts and ends with the JPEG markers and decodes without a warning."""
    if data is None or data[:2] != b"\xff\xd8" or data[-2:] != b"\xff\xd9":
        return False
    done = subprocess.run(["convert", "-regard-warnings", "jpg:-", "null:"], input=data,
                          capture_output=True, timeout=60)
    return done.returncode == 0


def start_lighttpd(folder):
    """lighttpd on a free port of 127.0.0.1 running the folder's program as CGI, taking many
    connections at once; returns the e2e.Server (stop it in a finally or a cleanup)."""
    return e2e.start_lighttpd_for(folder, extra="server.max-connections = 256")
