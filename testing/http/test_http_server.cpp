/*
 * Runs a small HTTP/1.1 server on a loopback port, plain or over TLS. One background thread
 * accepts a connection, reads a single request, records it, asks the handler for a response, sends
 * that and closes before accepting the next. The handler, the recorded requests and the counters
 * are shared with the test's threads under lock_. The waiting loops also watch stop_, so the
 * destructor can join the thread before it releases the listener and the TLS context. Link lets
 * the request code read and write without knowing whether TLS is in use.
 */
#include "testing/http/test_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace torvek_testing {

namespace {

// The length of one wait; between waits the loops look at stop_ and at their deadline.
constexpr int kPollMs = 20;
constexpr size_t kMaxHead = 16384;
// 1 << 20 is 1048576 bytes; a longer declared body is read only up to this size.
constexpr size_t kMaxBody = 1 << 20;
// One such span covers handshake, head and body together; sending the answer gets a span of its
// own.
constexpr auto kReadLimit = std::chrono::seconds(5);
constexpr auto kHangLimit = std::chrono::seconds(20);

// Header names compare without regard to case. The size test comes first because std::equal here
// reads as many characters from b as a has, and the casts are needed because tolower is undefined
// for negative char values.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    // A text of blanks only was emptied by the first loop, so this answers an empty string.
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

// Also true when poll reports an error or a hang-up, so that the caller's next read or write finds
// out; false on a timeout.
bool waitFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, ms) > 0;
}

// One accepted connection, plain or TLS. A TLS connection's socket does not block, so that every
// step of it can be bounded in time and stopped with the server.
class Link {
public:
    // Takes ownership of ssl but not of fd, which run closes once serve has returned.
    Link(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
    ~Link() {
        if (ssl_) SSL_free(ssl_);
    }
    // A copy would free the same SSL twice.
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Completes the TLS handshake within the limit; true at once for a plain connection.
    bool handshake(const std::atomic<bool>& stop, std::chrono::steady_clock::time_point until) {
        if (!ssl_) return true;
        while (!stop && std::chrono::steady_clock::now() < until) {
            const int r = SSL_accept(ssl_);
            if (r == 1) return true;
            // The result depends on this thread's error queue as well as on r, so it is asked for
            // straight after the call, and the functions here clear the queue after a failure.
            const int error = SSL_get_error(ssl_, r);
            if (error == SSL_ERROR_WANT_READ) waitFor(fd_, POLLIN, kPollMs);
            else if (error == SSL_ERROR_WANT_WRITE) waitFor(fd_, POLLOUT, kPollMs);
            else break;
        }
        ERR_clear_error();
        return false;
    }

    // Bytes read into the buffer; 0 when the peer closed or failed; -1 when nothing came in time.
    ssize_t receive(char* buffer, size_t size) {
        if (!ssl_) {
            if (!waitFor(fd_, POLLIN, kPollMs)) return -1;
            const ssize_t n = ::recv(fd_, buffer, size, 0);
            return n < 0 ? 0 : n;
        }
        // Decrypted bytes may already wait inside the SSL object, where poll on the socket can't
        // see them; without the pending check they would be held up by a needless wait.
        if (SSL_pending(ssl_) == 0 && !waitFor(fd_, POLLIN, kPollMs)) return -1;
        const int n = SSL_read(ssl_, buffer, static_cast<int>(size));
        if (n > 0) return n;
        const int error = SSL_get_error(ssl_, n);
        // Only part of a TLS record, or a protocol message without data, has come in; the caller
        // tries again as after a timeout.
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return -1;
        ERR_clear_error();
        return 0;
    }

    // Gives up without a word when the peer fails, the time runs out or the server stops; the
    // client then sees a cut answer.
    void sendAll(const std::string& data, const std::atomic<bool>& stop) {
        size_t sent = 0;
        const auto until = std::chrono::steady_clock::now() + kReadLimit;
        while (sent < data.size() && !stop && std::chrono::steady_clock::now() < until) {
            if (!ssl_) {
                // MSG_NOSIGNAL turns a write to a closed connection into an error return instead
                // of SIGPIPE.
                const ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) return;
                sent += static_cast<size_t>(n);
                continue;
            }
            const int n = SSL_write(ssl_, data.data() + sent, static_cast<int>(data.size() - sent));
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            // On either WANT result sent is unchanged, so the next round offers the same bytes
            // again, as OpenSSL demands of a repeated write.
            const int error = SSL_get_error(ssl_, n);
            if (error == SSL_ERROR_WANT_WRITE) waitFor(fd_, POLLOUT, kPollMs);
            else if (error == SSL_ERROR_WANT_READ) waitFor(fd_, POLLIN, kPollMs);
            else break;
        }
        ERR_clear_error();
    }

    // Ends the answer: a TLS close notice, then the end of the stream.
    void finish() {
        if (ssl_) {
            // Called once, this sends the close notice without waiting for the peer's own.
            SSL_shutdown(ssl_);
            ERR_clear_error();
        }
        ::shutdown(fd_, SHUT_WR);
    }

private:
    int fd_;
    SSL* ssl_;
};

// The server's TLS context over the certificate, its chain and its key.
SSL_CTX* makeContext(const TestCertificate& identity) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context) throw std::runtime_error("test server: no TLS context");
    // Failures from here on go through refuse, which frees the context before throwing.
    auto refuse = [&](const char* what) {
        SSL_CTX_free(context);
        ERR_clear_error();
        throw std::runtime_error(std::string("test server: ") + what);
    };
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_mode(context, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);

    BIO* certificates = BIO_new_mem_buf(identity.certificatePem.data(), static_cast<int>(identity.certificatePem.size()));
    X509* leaf = certificates ? PEM_read_bio_X509(certificates, nullptr, nullptr, nullptr) : nullptr;
    // The context takes its own reference to the leaf, so the local one is released either way.
    const bool leafTaken = leaf && SSL_CTX_use_certificate(context, leaf) == 1;
    X509_free(leaf);
    bool chainTaken = leafTaken;
    while (chainTaken) {
        X509* next = PEM_read_bio_X509(certificates, nullptr, nullptr, nullptr);
        if (!next) break;
        // On success add0 hands the certificate over to the context; only a refused one is still
        // ours to free.
        chainTaken = SSL_CTX_add0_chain_cert(context, next) == 1;
        if (!chainTaken) X509_free(next);
    }
    BIO_free(certificates);
    if (!chainTaken) refuse("unusable certificate");

    BIO* keyText = BIO_new_mem_buf(identity.keyPem.data(), static_cast<int>(identity.keyPem.size()));
    EVP_PKEY* key = keyText ? PEM_read_bio_PrivateKey(keyText, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(keyText);
    const bool keyTaken = key && SSL_CTX_use_PrivateKey(context, key) == 1;
    EVP_PKEY_free(key);
    if (!keyTaken || SSL_CTX_check_private_key(context) != 1) refuse("the key does not match the certificate");
    // The chain loop ends by failing to read one more certificate, which leaves an error queued;
    // it must not reach the first handshake's error check.
    ERR_clear_error();
    return context;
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
    // A repeated header counts as none, so a request with two Content-Length lines gets no body.
    if (all.size() != 1) return std::nullopt;
    return all.front();
}

TestHttpServer::TestHttpServer(Handler handler) : handler_(std::move(handler)) { listen(); }

TestHttpServer::TestHttpServer(Handler handler, const TestCertificate& identity)
    : handler_(std::move(handler)), tls_(makeContext(identity)) {
    // The destructor doesn't run for a constructor that throws, so the context is freed here;
    // listen closes its own socket.
    try {
        listen();
    } catch (...) {
        SSL_CTX_free(tls_);
        throw;
    }
}

void TestHttpServer::listen() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("test server: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname then writes back into address.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // Started last, since run uses listener_ at once.
    thread_ = std::thread([this] { run(); });
}

TestHttpServer::~TestHttpServer() {
    // The order matters: the thread uses the listener and the context until it is joined.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
    if (tls_) SSL_CTX_free(tls_);
}

std::string TestHttpServer::origin() const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

void TestHttpServer::setHandler(Handler handler) {
    // A request already being answered keeps the handler it copied; the new one serves those that
    // follow.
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
    // Holds up to 16 bytes from each connection that ended without a full request head, and an
    // empty string where nothing was sent.
    std::lock_guard<std::mutex> guard(lock_);
    return foreign_;
}

size_t TestHttpServer::failedHandshakes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return failedHandshakes_;
}

size_t TestHttpServer::connectionCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return connections_;
}

void TestHttpServer::run() {
    // A client that goes away while TLS writes to it must not end the test process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The mask applies to this thread alone. With the signal blocked, a write to a closed
    // connection fails with an error that sendAll can handle.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        // Only TLS sockets are made non-blocking; a plain one polls before each read.
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | (tls_ ? SOCK_NONBLOCK : 0));
        if (fd < 0) continue;
        serve(fd);
        ::close(fd);
        // Counted after the close, so a connection still being served is not yet included.
        std::lock_guard<std::mutex> guard(lock_);
        ++connections_;
    }
}

void TestHttpServer::serve(int fd) {
    SSL* ssl = nullptr;
    if (tls_) {
        ssl = SSL_new(tls_);
        if (!ssl || SSL_set_fd(ssl, fd) != 1) {
            // No Link exists yet to free the session.
            if (ssl) SSL_free(ssl);
            std::lock_guard<std::mutex> guard(lock_);
            ++failedHandshakes_;
            return;
        }
    }
    // From here on Link frees the session on every return.
    Link link(fd, ssl);
    const auto readUntil = std::chrono::steady_clock::now() + kReadLimit;
    if (!link.handshake(stop_, readUntil)) {
        std::lock_guard<std::mutex> guard(lock_);
        ++failedHandshakes_;
        return;
    }

    // Read the request head, within bounds of size and time.
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead && !stop_ &&
           std::chrono::steady_clock::now() < readUntil) {
        char buffer[2048];
        const ssize_t n = link.receive(buffer, sizeof buffer);
        // Nothing came within one wait; the loop conditions decide whether to go on.
        if (n < 0) continue;
        if (n == 0) break;
        head.append(buffer, static_cast<size_t>(n));
        // Anything but a request line (a TLS greeting, say) is noted and dropped.
        if (!head.empty() && !std::isalpha(static_cast<unsigned char>(head[0]))) break;
    }
    const size_t end = head.find("\r\n\r\n");
    // Also reached when the head was cut short by the time limit, the size limit or a stop, not
    // only by foreign bytes.
    if (end == std::string::npos) {
        std::lock_guard<std::mutex> guard(lock_);
        foreign_.push_back(head.substr(0, 16));
        return;
    }

    HttpRequest request;
    size_t lineStart = 0;
    bool first = true;
    while (lineStart < end) {
        // Always found: end is where the last header's own line break starts. For "GET /
        // HTTP/1.1\r\nHost: a\r\n\r\n" end is 23 and lineStart goes 0, 16, 25, which ends the
        // loop.
        size_t lineEnd = head.find("\r\n", lineStart);
        const std::string line = head.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (first) {
            first = false;
            // Splitting at the first and the last space keeps spaces inside the target: "GET /a b
            // HTTP/1.1" gives "/a b". With fewer than two spaces the connection closes unanswered
            // and unrecorded.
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

    if (auto length = request.value("Content-Length")) {
        size_t want = std::min<size_t>(std::strtoul(length->c_str(), nullptr, 10), kMaxBody);
        // Part of the body may have arrived with the head: with want 10 and 4 bytes here, the loop
        // reads the other 6. A length that isn't a number counts as 0.
        request.body = head.substr(end + 4, want);
        while (request.body.size() < want && !stop_ && std::chrono::steady_clock::now() < readUntil) {
            char buffer[2048];
            const ssize_t n = link.receive(buffer, std::min(sizeof buffer, want - request.body.size()));
            if (n < 0) continue;
            if (n == 0) break;
            request.body.append(buffer, static_cast<size_t>(n));
        }
    }

    Handler handler;
    {
        // The request is recorded before it is answered, so a client that has its response finds
        // it in requests(). The handler is copied and called outside the lock, so it may itself
        // call setHandler or requests() without a deadlock.
        std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back(request);
        handler = handler_;
    }
    const HttpResponse response = handler ? handler(request) : HttpResponse{404, {}, {}, true, false};

    if (response.hang) {
        // Hold the connection until the client closes it or the server stops.
        const auto holdUntil = std::chrono::steady_clock::now() + kHangLimit;
        while (!stop_ && std::chrono::steady_clock::now() < holdUntil) {
            char buffer[256];
            // Bytes that still arrive are dropped; 0 means the client has gone. No response is
            // sent in this branch.
            if (link.receive(buffer, sizeof buffer) == 0) return;
        }
        return;
    }

    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
    for (const auto& [key, value] : response.headers) out += key + ": " + value + "\r\n";
    // When the length is left out, the client learns where the body ends from the closing
    // connection.
    if (response.sendLength) out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += response.body;
    link.sendAll(out, stop_);
    link.finish();
}

}  // namespace torvek_testing
