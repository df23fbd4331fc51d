#pragma once
// A small HTTP/1.1 server for tests: listens on 127.0.0.1 on an ephemeral port, records every
// request it reads and answers each as the test's handler says (one request per connection). It can
// also hold a request without answering, to play a server that does not answer. It stops when
// destroyed; every wait in it is bounded.
//
// Given a certificate, the server speaks TLS instead (HTTPS): each connection starts with a TLS
// handshake, and a connection whose handshake fails (the client refused the certificate, say) is
// counted and closed before any request is read, so the handler never sees it.
#include "testing/http/test_certificates.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

struct ssl_ctx_st;

namespace torvek_testing {

struct HttpRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;
    // The bytes its Content-Length announced (up to 1 MiB), as far as they arrived in time.
    std::string body;

    // Every value of a header, by its name in any case.
    std::vector<std::string> values(std::string_view name) const;
    // The value of a header sent exactly once.
    std::optional<std::string> value(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Without a Content-Length the body ends when the connection closes.
    bool sendLength = true;
    // Never answer; the connection is held until the client gives up or the server stops.
    bool hang = false;
};

class TestHttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit TestHttpServer(Handler handler);
    // A TLS server with the certificate (followed by any chain certificates) and its key; throws
    // when they cannot be used.
    TestHttpServer(Handler handler, const TestCertificate& identity);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int port() const { return port_; }
    bool secure() const { return tls_ != nullptr; }
    // "http://127.0.0.1:<port>", or "https://..." for a TLS server.
    std::string origin() const;
    void setHandler(Handler handler);

    std::vector<HttpRequest> requests() const;
    size_t requestCount() const;
    // The first bytes of connections that did not start with a request line (a TLS greeting, say).
    std::vector<std::string> foreignGreetings() const;
    // Connections of a TLS server whose handshake did not complete.
    size_t failedHandshakes() const;
    // Connections the server has finished with, whatever they carried.
    size_t connectionCount() const;

private:
    void listen();
    void run();
    void serve(int fd);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    Handler handler_;
    std::vector<HttpRequest> requests_;
    std::vector<std::string> foreign_;
    size_t failedHandshakes_ = 0;
    size_t connections_ = 0;
    ssl_ctx_st* tls_ = nullptr;
    std::thread thread_;
};

}  // namespace torvek_testing
