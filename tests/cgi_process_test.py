"""The built program run as its own CGI process in a temporary program folder: environment and
body in, standard output compared byte for byte."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402

MULTIPART_BODY = (
    b"--XyZ\r\n"
    b"Content-Disposition: form-data; name=\"xlid\"\r\n\r\n5\r\n"
    b"--XyZ\r\n"
    b"Content-Disposition: form-data; name=\"photo\"; filename=\"C:\\docs\\photo.JPG\"\r\n"
    b"Content-Type: image/jpeg\r\n\r\n\xff\xd8\x00name=\"x\"\xff\xd9\r\n"
    b"--XyZ\r\n"
    b"Content-Disposition: form-data; name=\"template\"\r\n\r\n1\r\n"
    b"--XyZ--\r\n")

EMPTY_BOUNDARY_BODY = b"\r\nContent-Disposition: form-data; name=\"xlid\"\r\n\r\n5\r\n--\r\n"


class CgiProcessTest(unittest.TestCase):
    def setUp(self):
        self.folder = e2e.ProgramFolder()
        self.addCleanup(self.folder.remove)

    def run_request(self, env, body=b""):
        result = e2e.run_cgi(self.folder.program, env, body)
        self.assertEqual(result.returncode, 0, result.stderr)
        e2e.assert_only_log_copies(self, result.stderr)
        return result.stdout

    def test_requests_without_picture_get_the_exact_redirect(self):
        cases = [
            ("GET by key", {"REQUEST_METHOD": "GET",
                            "QUERY_STRING": "xlid=5&brochure=brochure1.htm&template=2"}, b""),
            ("GET by number", {"REQUEST_METHOD": "GET",
                               "QUERY_STRING": "id=A123&brochure=brochure1.htm&template=1"}, b""),
            ("GET, nothing asked", {"REQUEST_METHOD": "GET"}, b""),
            ("URL-encoded POST", {"REQUEST_METHOD": "POST", "CONTENT_LENGTH": "38",
                                  "CONTENT_TYPE": "application/x-www-form-urlencoded",
                                  "QUERY_STRING": "template=1"},
             b"xlid=5&brochure=brochure1.htm&debug=1"),
            ("multipart POST", {"REQUEST_METHOD": "POST",
                                "CONTENT_LENGTH": str(len(MULTIPART_BODY)),
                                "CONTENT_TYPE": "multipart/form-data; boundary=XyZ"},
             MULTIPART_BODY),
            ("body shorter than announced", {"REQUEST_METHOD": "POST", "CONTENT_LENGTH": "5000",
                                             "CONTENT_TYPE": "application/x-www-form-urlencoded"},
             b"xlid=5"),
            ("body longer than announced", {"REQUEST_METHOD": "POST", "CONTENT_LENGTH": "6",
                                            "CONTENT_TYPE": "application/x-www-form-urlencoded"},
             b"xlid=5" + b"&x=y" * 50000),
            ("empty multipart boundary", {"REQUEST_METHOD": "POST",
                                          "CONTENT_LENGTH": str(len(EMPTY_BOUNDARY_BODY)),
                                          "CONTENT_TYPE": "multipart/form-data; boundary="},
             EMPTY_BOUNDARY_BODY),
            ("xlid beyond 32 bits", {"REQUEST_METHOD": "GET",
                                     "QUERY_STRING": "xlid=99999999999&id=A1%0D%0Aforged"}, b""),
        ]
        for name, env, body in cases:
            with self.subTest(name):
                self.assertEqual(self.run_request(env, body), e2e.REDIRECT)
        # Whatever the drawing logged, every entry is one well-formed line.
        self.folder.log_entries(self)

    def test_oversized_body_is_not_read_and_logged_once(self):
        out = self.run_request({"REQUEST_METHOD": "POST", "CONTENT_LENGTH": "10485761",
                                "CONTENT_TYPE": "application/x-www-form-urlencoded",
                                "QUERY_STRING": "xlid=5"}, b"a=1")
        self.assertEqual(out, e2e.REDIRECT)
        entries = self.folder.log_entries(self)
        self.assertIn(("0", "Request body too large: CONTENT_LENGTH 10485761"), entries)

    def test_unusable_settings_give_no_answer_and_one_log_line(self):
        required = {"database path": "No Database Path setting in INI file",
                    "brochure path": "No Brochure Path setting in INI file",
                    "doc path": "No Doc Path setting in INI file"}
        for key, message in required.items():
            with self.subTest(key):
                settings = dict(e2e.SETTINGS)
                del settings[key]
                self.folder.write_settings(settings)
                log = os.path.join(self.folder.path, "flyermill.err.log")
                if os.path.exists(log):
                    os.remove(log)
                self.assertEqual(self.run_request({"REQUEST_METHOD": "GET",
                                                   "QUERY_STRING": "xlid=5"}), b"")
                self.assertEqual(self.folder.log_entries(self), [("0", message)])
        with self.subTest("no settings file"):
            os.remove(os.path.join(self.folder.path, "flyermill.ini"))
            os.remove(os.path.join(self.folder.path, "flyermill.err.log"))
            self.assertEqual(self.run_request({"REQUEST_METHOD": "GET"}), b"")
            self.assertEqual(self.folder.log_entries(self), [("0", "No INI file found")])

    def test_empty_site_host_still_answers(self):
        settings = dict(e2e.SETTINGS)
        settings["site host"] = ""
        self.folder.write_settings(settings)
        self.assertEqual(self.run_request({"REQUEST_METHOD": "GET", "QUERY_STRING": "xlid=5"}),
                         b"Status: 302 Object moved\r\n"
                         b"Location: http://www./img/icon-warning.gif\r\n\r\n")

    def test_settings_follow_the_program_file_name_and_its_real_folder(self):
        # flyermill.cgi reads flyermill.ini; a symbolic link elsewhere still finds the real folder.
        cgi = e2e.ProgramFolder(name="flyermill.cgi")
        self.addCleanup(cgi.remove)
        link = os.path.join(self.folder.root, "linked.cgi")
        os.symlink(cgi.program, link)
        for program in (cgi.program, link):
            with self.subTest(program):
                result = e2e.run_cgi(program, {"REQUEST_METHOD": "GET", "QUERY_STRING": "xlid=5"})
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout, e2e.REDIRECT)
        self.assertFalse(os.path.exists(os.path.join(self.folder.root, "linked.err.log")))

    def test_closed_output_does_not_kill_the_run(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            result = e2e.run_cgi(self.folder.program, {"REQUEST_METHOD": "GET",
                                                       "QUERY_STRING": "xlid=5"},
                                 stdout=write_end)
        finally:
            os.close(write_end)
        self.assertEqual(result.returncode, 0)


if __name__ == "__main__":
    unittest.main()
