#include "geofetch/inet/tests/test_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace torvek_testing {

namespace {

constexpr int kPollMs = 20;
constexpr size_t kMaxHead = 16384;
constexpr auto kReadLimit = std::chrono::seconds(5);
constexpr auto kHangLimit = std::chrono::seconds(20);

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

const char* reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

void sendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

}  // namespace

std::vector<std::string> HttpRequest::values(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [key, value] : headers)
        if (sameName(key, name)) out.push_back(value);
    return out;
}

std::optional<std::string> HttpRequest::value(std::string_view name) const {
    const std::vector<std::string> all = values(name);
    if (all.size() != 1) return std::nullopt;
    return all.front();
}

TestHttpServer::TestHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("test server: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

TestHttpServer::~TestHttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
}

std::string TestHttpServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void TestHttpServer::setHandler(Handler handler) {
    std::lock_guard<std::mutex> guard(lock_);
    handler_ = std::move(handler);
}

std::vector<HttpRequest> TestHttpServer::requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

size_t TestHttpServer::requestCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_.size();
}

std::vector<std::string> TestHttpServer::foreignGreetings() const {
    std::lock_guard<std::mutex> guard(lock_);
    return foreign_;
}

void TestHttpServer::run() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        serve(fd);
        ::close(fd);
    }
}

void TestHttpServer::serve(int fd) {
    // Read the request head, within bounds of size and time.
    std::string head;
    const auto readUntil = std::chrono::steady_clock::now() + kReadLimit;
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead && !stop_ &&
           std::chrono::steady_clock::now() < readUntil) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        char buffer[2048];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<size_t>(n));
        // Anything but a request line (a TLS greeting, say) is noted and dropped.
        if (!head.empty() && !std::isalpha(static_cast<unsigned char>(head[0]))) break;
    }
    const size_t end = head.find("\r\n\r\n");
    if (end == std::string::npos) {
        std::lock_guard<std::mutex> guard(lock_);
        foreign_.push_back(head.substr(0, 16));
        return;
    }

    HttpRequest request;
    size_t lineStart = 0;
    bool first = true;
    while (lineStart < end) {
        size_t lineEnd = head.find("\r\n", lineStart);
        const std::string line = head.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (first) {
            first = false;
            const size_t a = line.find(' ');
            const size_t b = line.rfind(' ');
            if (a == std::string::npos || b == a) return;
            request.method = line.substr(0, a);
            request.target = line.substr(a + 1, b - a - 1);
            request.version = line.substr(b + 1);
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        request.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
    }

    Handler handler;
    {
        std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back(request);
        handler = handler_;
    }
    const HttpResponse response = handler ? handler(request) : HttpResponse{404, {}, {}, true, false};

    if (response.hang) {
        // Hold the connection until the client closes it or the server stops.
        const auto holdUntil = std::chrono::steady_clock::now() + kHangLimit;
        while (!stop_ && std::chrono::steady_clock::now() < holdUntil) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, kPollMs) <= 0) continue;
            char buffer[256];
            if (::recv(fd, buffer, sizeof buffer, 0) <= 0) return;
        }
        return;
    }

    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
    for (const auto& [key, value] : response.headers) out += key + ": " + value + "\r\n";
    if (response.sendLength) out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += response.body;
    sendAll(fd, out);
    ::shutdown(fd, SHUT_WR);
}

}  // namespace torvek_testing
