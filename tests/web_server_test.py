"""The built program behind real web servers (lighttpd and Apache with mod_cgi), each started on
127.0.0.1 at a free port with a configuration of the test's own; curl sends the requests."""

import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402


APACHE_CONF = """\
ServerRoot "{state}"
DefaultRuntimeDir "{state}"
PidFile "{state}/apache2.pid"
Mutex file:{state} default
LoadModule mpm_prefork_module /usr/lib/apache2/modules/mod_mpm_prefork.so
LoadModule authz_core_module /usr/lib/apache2/modules/mod_authz_core.so
LoadModule alias_module /usr/lib/apache2/modules/mod_alias.so
LoadModule cgi_module /usr/lib/apache2/modules/mod_cgi.so
{user}
ServerName 127.0.0.1
Listen 127.0.0.1:{port}
ErrorLog "{state}/error.log"
LogLevel warn
StartServers 1
MinSpareServers 1
MaxSpareServers 2
DocumentRoot "{htdocs}"
ScriptAlias /cgi-bin/ "{site}/"
<Directory "{site}/">
  Require all granted
</Directory>
"""

JPEG_BYTES = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + bytes(range(256)) + b"\xff\xd9"


class WebServerTests:
    """The same requests through each server; subclasses start the server."""

    def setUp(self):
        self.folder = e2e.ProgramFolder()
        self.addCleanup(self.folder.remove)
        self.state = os.path.join(self.folder.root, "server")
        self.htdocs = os.path.join(self.folder.root, "htdocs")
        os.mkdir(self.state)
        os.mkdir(self.htdocs)
        if e2e.as_www_data():
            # The children run as www-data; lighttpd also opens its log after dropping root.
            self.folder.give_to("www-data")
            e2e.give_to(self.state, "www-data")
        self.port = e2e.free_port()
        self.server = self.start()
        self.addCleanup(self.server.stop)
        self.url = "http://127.0.0.1:%d/cgi-bin/flyermill" % self.port
        self.upload = os.path.join(self.folder.root, "photo.JPG")
        with open(self.upload, "wb") as f:
            f.write(JPEG_BYTES)

    def server_log(self):
        with open(os.path.join(self.state, "error.log"), "rb") as f:
            return f.read().decode("latin-1")

    def test_get_and_posts_get_the_warning_redirect(self):
        for name, url, args, _ in e2e.server_requests(self.url, self.upload):
            with self.subTest(name):
                self.assertEqual(e2e.curl(url, *args), (302, e2e.WARNING_ICON))
        log = self.server_log()
        self.assertNotIn("malformed header", log)
        self.assertNotIn("Sanitizer", log)
        self.folder.log_entries(self)

    def test_picture_is_streamed_and_deleted(self):
        # With the layout's background in place and no brochure named, the bare background is
        # drawn and its small copy streamed.
        source = os.environ["FLYERMILL_SOURCE_DIR"]
        for name in ("template01.jpg", "template02.jpg"):
            target = os.path.join(self.folder.path, name)
            shutil.copy(os.path.join(source, "sample", "site", name), target)
            if e2e.as_www_data():
                e2e.give_to(target, "www-data")
        body_path = os.path.join(self.folder.root, "answer.jpg")
        for query in ("xlid=5&brochure=&template=1", "xlid=5&brochure=&template=2"):
            with self.subTest(query):
                status, headers = e2e.curl_headers(self.url + "?" + query, body_path=body_path)
                self.assertEqual(status, 200)
                self.assertEqual(headers.get("content-type"), "image/jpeg")
                with open(body_path, "rb") as f:
                    body = f.read()
                self.assertEqual(body[:2], b"\xff\xd8")
                self.assertEqual(body[-2:], b"\xff\xd9")
                tmp = os.path.join(self.folder.path, "tmp")
                self.assertEqual([n for n in os.listdir(tmp) if not n.startswith(".")], [])

    def test_unusable_settings_give_no_answer(self):
        os.remove(os.path.join(self.folder.path, "flyermill.ini"))
        status, location = e2e.curl(self.url + "?xlid=5")
        self.assertNotEqual(status, 302)
        self.assertIsNone(location)
        self.assertEqual(self.folder.log_entries(self), [("0", "No INI file found")])
        if e2e.as_www_data():
            log = os.path.join(self.folder.path, "flyermill.err.log")
            self.assertEqual(os.stat(log).st_uid, e2e.pwd.getpwnam("www-data").pw_uid)


class LighttpdTest(WebServerTests, unittest.TestCase):
    def start(self):
        return e2e.start_lighttpd(self.folder.path, self.state, self.htdocs, self.port)


class ApacheTest(WebServerTests, unittest.TestCase):
    def start(self):
        user = "User www-data\nGroup www-data" if e2e.as_www_data() else ""
        conf = os.path.join(self.state, "apache2.conf")
        with open(conf, "w") as f:
            f.write(APACHE_CONF.format(port=self.port, htdocs=self.htdocs, state=self.state,
                                       site=self.folder.path, user=user))
        return e2e.Server(["/usr/sbin/apache2", "-f", conf, "-DFOREGROUND"], self.port,
                          os.path.join(self.state, "stdout.log"))


if __name__ == "__main__":
    unittest.main()
