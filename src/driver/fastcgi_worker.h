// The persistent way of running: a FastCGI worker that serves request after request, each
// answered exactly as the CGI program answers it.
#pragma once

#include <string>

namespace fm {

// True when standard input is a listening socket: a FastCGI process manager (spawn-fcgi,
// lighttpd's mod_fastcgi, Apache's mod_fcgid) started the program.
bool StdinIsListeningSocket();

// Serves FastCGI requests until SIGTERM or the "fastcgi max requests" setting ends the worker;
// the exit status of the process. An empty `address` serves the listening socket on standard
// input; otherwise the worker listens itself on an absolute unix socket path, or on
// "127.0.0.1:PORT" or "[::1]:PORT" (loopback only: the protocol has no authentication, and the
// answers carry what the catalog holds).
int ServeFastCgi(const std::string& address);

// The wait for the next record of a request that has begun, as for a CGI request's body: a web
// server that passes a request on as it comes (nginx with fastcgi_request_buffering off) and then
// stops sending would otherwise hold the worker for as long as it keeps the connection open.
constexpr int kFastCgiRecordsIdleMilliseconds = 30000;

// Serves the listening socket `listen_fd` as ServeFastCgi does, for a program folder already set
// (SetLogPlace), waiting `recordsIdleMilliseconds` for the next record (tests shorten it).
int ServeFastCgiOn(int listen_fd, int recordsIdleMilliseconds = kFastCgiRecordsIdleMilliseconds);

// The socket an address names, listening, or -1 with `error` telling why.
int ListenOn(const std::string& address, std::string* error);

}  // namespace fm
