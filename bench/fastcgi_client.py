#!/usr/bin/env python3
"""The FastCGI client of the brochure benchmark (scripts/bench): asks a worker for the bench's
brochure over a unix socket, one connection per request as nginx makes them, and times each
request from connecting to the worker's end-of-request record. The client starts no process, so
what it times is the worker's answer and not a client's start-up (as `cgi-fcgi` would add).

  fastcgi_client.py sequence SOCKET COUNT EXPECTED OUT.json
      COUNT requests one after the other; their times (seconds) go to OUT.json
  fastcgi_client.py parallel SOCKET COUNT AT_ONCE EXPECTED
      COUNT requests, AT_ONCE in flight; prints the seconds they took in all
  fastcgi_client.py cgi PROGRAM COUNT AT_ONCE EXPECTED
      the same through COUNT CGI runs of PROGRAM, AT_ONCE at a time

In sequence mode WORKER_PID may name the worker, whose processor time per request is then
written too. EXPECTED is the streamed picture of a CGI run: every answer must carry exactly those
bytes, so that the figures are those of real brochures. The request is the one of the bench's
CGI run, taken from the environment variables of CGI_NAMES."""

import concurrent.futures
import json
import os
import socket
import struct
import subprocess
import sys
import time

BEGIN_REQUEST, END_REQUEST, PARAMS, STDIN, STDOUT, STDERR = 1, 3, 4, 5, 6, 7
RESPONDER = 1
REQUEST_ID = 1
CGI_NAMES = ("GATEWAY_INTERFACE", "SERVER_PROTOCOL", "SERVER_NAME", "REQUEST_METHOD",
             "QUERY_STRING")


def request_params():
    return {name: os.environ[name] for name in CGI_NAMES if name in os.environ}


def record(kind, content=b""):
    return struct.pack(">BBHHBB", 1, kind, REQUEST_ID, len(content), 0, 0) + content


def name_value(name, value):
    out = b""
    for part in (name, value):
        n = len(part)
        out += bytes([n]) if n < 128 else struct.pack(">I", n | 0x80000000)
    return out + name + value


def request_bytes(params):
    pairs = b"".join(name_value(k.encode(), v.encode()) for k, v in params.items())
    out = record(BEGIN_REQUEST, struct.pack(">HB5x", RESPONDER, 0))
    for at in range(0, len(pairs), 65535):
        out += record(PARAMS, pairs[at:at + 65535])
    return out + record(PARAMS) + record(STDIN)


def read_exactly(sock, n):
    data = bytearray()
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise RuntimeError("the worker closed the connection before the end of the request")
        data += chunk
    return bytes(data)


def ask(path, message):
    """Sends one request on a connection of its own; returns the worker's standard output."""
    out, err = bytearray(), bytearray()
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
        sock.connect(path)
        sock.sendall(message)
        while True:
            _, kind, _, length, padding, _ = struct.unpack(">BBHHBB", read_exactly(sock, 8))
            content = read_exactly(sock, length + padding)[:length]
            if kind == STDOUT:
                out += content
            elif kind == STDERR:
                err += content
            elif kind == END_REQUEST:
                app_status, protocol_status = struct.unpack(">IB3x", content)
                if protocol_status != 0:
                    raise RuntimeError("the worker refused the request (%d)" % protocol_status)
                return bytes(out)


def worker_cpu():
    """User and system seconds of the process WORKER_PID names, when it names one."""
    pid = os.environ.get("WORKER_PID")
    if not pid:
        return None
    with open("/proc/%s/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def check(answer, expected):
    head, sep, body = answer.partition(b"\r\n\r\n")
    if not sep or body != expected:
        sys.exit("fastcgi_client: the answer is not the CGI run's picture: %r" % answer[:200])


def main():
    mode = sys.argv[1]
    message = request_bytes(request_params())
    with open(sys.argv[-1] if mode != "sequence" else sys.argv[4], "rb") as f:
        expected = f.read()
    if mode == "sequence":
        path, count, out = sys.argv[2], int(sys.argv[3]), sys.argv[5]
        # One request untimed first, as hyperfine warms a command up.
        check(ask(path, message), expected)
        cpu_before = worker_cpu()
        times = []
        for _ in range(count):
            start = time.perf_counter()
            answer = ask(path, message)
            times.append(time.perf_counter() - start)
            check(answer, expected)
        cpu = worker_cpu()
        if cpu is not None and cpu_before is not None:
            cpu = (cpu - cpu_before) / count
        with open(out, "w") as f:
            json.dump({"times": times, "cpu": cpu}, f)
        return
    target, count, at_once = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    if mode == "parallel":
        def one(_):
            return ask(target, message)
    elif mode == "cgi":
        env = {"PATH": "/usr/bin:/bin"}
        env.update(request_params())

        def one(_):
            return subprocess.run([target], env=env, stdout=subprocess.PIPE, check=True).stdout
    else:
        sys.exit("fastcgi_client: unknown mode %r" % mode)
    with concurrent.futures.ThreadPoolExecutor(at_once) as pool:
        start = time.perf_counter()
        answers = list(pool.map(one, range(count)))
        took = time.perf_counter() - start
    for answer in answers:
        check(answer, expected)
    print("%.6f" % took)


if __name__ == "__main__":
    main()
