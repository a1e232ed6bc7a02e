#!/usr/bin/env python3
"""End to end: the built program draws a brochure as a CGI process, and through lighttpd.

A program folder is assembled in a temporary directory from sample/site, the catalog made from
sample/catalog.sql and a settings file; the program file is copied in (its folder is the program
folder). Checks: a request for a sample brochure streams "Content-Type: image/jpeg" and a JPEG of
one sixth of the background's size, writes the full-size JPEG under the brochure folder and leaves
nothing in the temporary folder; an empty brochure name streams the bare background's thumbnail;
lighttpd gives the same bytes for the same requests.
"""

import argparse
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request

LISTING = 98765
BROCHURE = "brochure1.htm"


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def jpeg_size(data):
    """Width and height from the first start-of-frame marker of a JPEG."""
    if data[:2] != b"\xff\xd8" or data[-2:] != b"\xff\xd9":
        return None
    i = 2
    while i + 4 <= len(data):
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


def assemble_site(source, build, root):
    site = os.path.join(root, "site")
    shutil.copytree(os.path.join(source, "sample", "site"), site)
    program = os.path.join(site, "flyermill")
    shutil.copy2(os.path.join(build, "flyermill"), program)
    png2bmp = os.path.join(build, "png2bmp")
    if os.path.exists(png2bmp):
        shutil.copy2(png2bmp, os.path.join(site, "png2bmp"))
    os.makedirs(os.path.join(site, "db"), exist_ok=True)
    with open(os.path.join(source, "sample", "catalog.sql"), "rb") as sql:
        subprocess.run(["sqlite3", os.path.join(site, "db", "KOVA.db")], stdin=sql, check=True,
                       timeout=60)
    with open(os.path.join(site, "flyermill.ini"), "w", newline="") as f:
        f.write("[flyermill]\r\n"
                "database path=db/\r\n"
                "brochure path=brochures/\r\n"
                "doc path=docs/\r\n"
                "temp path=tmp/\r\n"
                "db provider=sqlite\r\n"
                "site host=example.com\r\n"
                "site display name=Example Homes\r\n"
                "web root=" + os.path.join(site, "wwwroot") + "/\r\n")
    return site, program


def background_size(site, name):
    with open(os.path.join(site, name), "rb") as f:
        size = jpeg_size(f.read())
    if size is None:
        fail(name + " is not a JPEG")
    return size


def run_cgi(program, query):
    env = {
        "PATH": "/usr/bin:/bin",
        "GATEWAY_INTERFACE": "CGI/1.1",
        "SERVER_PROTOCOL": "HTTP/1.1",
        "REQUEST_METHOD": "GET",
        "QUERY_STRING": query,
        "SCRIPT_NAME": "/flyermill",
        "SERVER_NAME": "127.0.0.1",
        "SERVER_PORT": "80",
        "REMOTE_ADDR": "127.0.0.1",
    }
    out = subprocess.run([program], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                         timeout=60, cwd="/").stdout
    sep = out.find(b"\r\n\r\n")
    if sep < 0:
        fail("no header end in the answer to %r: %r" % (query, out[:200]))
    headers = out[:sep].decode("latin-1").split("\r\n")
    return headers, out[sep + 4:]


def check_thumbnail(site, query, headers, body, expected):
    if "Content-Type: image/jpeg" not in headers:
        fail("%r: headers %r" % (query, headers))
    size = jpeg_size(body)
    if size != expected:
        fail("%r: streamed picture %r, expected %r" % (query, size, expected))
    left = [n for n in os.listdir(os.path.join(site, "tmp")) if n != ".keep"]
    if left:
        fail("%r: files left in the temporary folder: %r" % (query, left))


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_lighttpd(site, root):
    port = free_port()
    conf = os.path.join(root, "lighttpd.conf")
    with open(conf, "w") as f:
        f.write('server.modules = ("mod_cgi")\n'
                'server.document-root = "%s"\n'
                'server.bind = "127.0.0.1"\n'
                'server.port = %d\n'
                'server.errorlog = "%s"\n'
                'cgi.assign = ("/flyermill" => "")\n'
                % (site, port, os.path.join(root, "lighttpd-error.log")))
    server = subprocess.Popen(["/usr/sbin/lighttpd", "-D", "-f", conf],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    for _ in range(100):
        if server.poll() is not None:
            fail("lighttpd ended at start")
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                return server, port
        except OSError:
            time.sleep(0.05)
    server.terminate()
    fail("lighttpd did not listen")


def http_get(port, query):
    url = "http://127.0.0.1:%d/flyermill?%s" % (port, query)
    with urllib.request.urlopen(url, timeout=60) as answer:
        return answer.headers.get("Content-Type"), answer.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.build, "flyermill")):
        fail("the program is not built at " + os.path.join(args.build, "flyermill"))

    root = tempfile.mkdtemp(prefix="frame_e2e_")
    server = None
    try:
        site, program = assemble_site(args.source, args.build, root)
        width, height = background_size(site, "template01.jpg")
        thumb = (width // 6, height // 6)

        brochure_query = "xlid=%d&brochure=%s&template=1" % (LISTING, BROCHURE)
        headers, body = run_cgi(program, brochure_query)
        check_thumbnail(site, brochure_query, headers, body, thumb)
        full = os.path.join(site, "brochures", str(LISTING), "brochure1-01.jpg")
        if not os.path.exists(full):
            fail("no full-size brochure at " + full)
        with open(full, "rb") as f:
            if jpeg_size(f.read()) != (width, height):
                fail("full-size brochure is not %dx%d" % (width, height))

        bare_query = "xlid=%d&brochure=&template=1" % LISTING
        bare_headers, bare_body = run_cgi(program, bare_query)
        check_thumbnail(site, bare_query, bare_headers, bare_body, thumb)

        log = os.path.join(site, "flyermill.err.log")
        if os.path.exists(log):
            with open(log, "rb") as f:
                text = f.read()
            if b"[in drawTemplate]" in text:
                fail("drawing failed: %r" % text)

        server, port = start_lighttpd(site, root)
        for query, expected in ((brochure_query, body), (bare_query, bare_body)):
            content_type, served = http_get(port, query)
            if content_type != "image/jpeg":
                fail("lighttpd %r: Content-Type %r" % (query, content_type))
            if served != expected:
                fail("lighttpd %r: %d bytes differ from the CGI run's %d" %
                     (query, len(served), len(expected)))
        check_thumbnail(site, bare_query, ["Content-Type: image/jpeg"], bare_body, thumb)
        print("ok: thumbnail %dx%d, full-size %dx%d, same bytes through lighttpd" %
              (thumb + (width, height)))
    finally:
        if server is not None:
            server.terminate()
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait(timeout=10)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
