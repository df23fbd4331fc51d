#pragma once
// A small HTTP/1.1 server for tests: listens on 127.0.0.1 on an ephemeral port, records every
// request it reads and answers each as the test's handler says (one request per connection). It can
// also hold a request without answering, to play a server that does not answer. It stops when
// destroyed; every wait in it is bounded.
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

namespace torvek_testing {

struct HttpRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;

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
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string origin() const;
    void setHandler(Handler handler);

    std::vector<HttpRequest> requests() const;
    size_t requestCount() const;
    // The first bytes of connections that did not start with a request line (a TLS greeting, say).
    std::vector<std::string> foreignGreetings() const;

private:
    void run();
    void serve(int fd);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    Handler handler_;
    std::vector<HttpRequest> requests_;
    std::vector<std::string> foreign_;
    std::thread thread_;
};

}  // namespace torvek_testing
