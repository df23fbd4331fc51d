#pragma once
// One internet session of the web map-image source: a reusable HTTP(S) client over libcurl that
// sends one GET at a time and reads the answer into a bounded buffer. It pumps no event loop, so a
// caller may run it on a worker thread; one session serves one thread at a time.
//
// What every request carries, whatever server answers it:
//   GET with the given Referer, "User-Agent: Lumvix", "From: " and the client's fixed address,
//   "Accept: image/gif" only, and "Cache-Control: no-cache" with "Pragma: no-cache" so that no
//   cache on the way answers in the server's place (nothing here reads or writes a cache).
// Only http and https are spoken, also across redirects; certificates and host names are checked.
// The system's proxy settings (the proxy environment variables) apply.
//
// Credentials given for the session are sent when a server asks for them (the safest scheme the
// server offers) and only to the server of the request; they live in memory only, are wiped when
// replaced or when the session ends, and never appear in a URL, an error text or a log.
#include "geofetch_export.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A text that is wiped from memory when it is replaced or destroyed.
class GEOFETCH_EXPORT InetSecret {
public:
    InetSecret() = default;
    explicit InetSecret(std::string text) : text_(std::move(text)) {}
    InetSecret(const InetSecret&) = delete;
    InetSecret& operator=(const InetSecret&) = delete;
    InetSecret(InetSecret&& o) noexcept;
    InetSecret& operator=(InetSecret&& o) noexcept;
    ~InetSecret();

    void assign(std::string text);
    void clear();
    bool empty() const { return text_.empty(); }
    const std::string& reveal() const { return text_; }

private:
    std::string text_;
};

class GEOFETCH_EXPORT CInetMomSession {
public:
    // The agent name every request names itself with.
    static constexpr const char* kAgent = "Lumvix";
    // The fixed address of the From line.
    static constexpr const char* kFromAddress = "torvek@lumvix.invalid";
    // At most this many redirects are followed.
    static constexpr long kMaxRedirects = 5;

    // How one exchange ended.
    enum class Outcome {
        Answered,     // the server answered with a status
        TooLarge,     // the answer body did not fit the limit; refused
        Failed,       // no answer: refused, unreachable, timed out, a TLS failure, ...
        SetupFailed,  // the request could not be prepared (the session is unusable)
    };

    struct Answer {
        Outcome outcome = Outcome::Failed;
        long status = 0;
        std::vector<uint8_t> body;
        // The realm named by the server's authentication challenge, when it gave one.
        std::string realm;
    };

    struct Timeouts {
        std::chrono::milliseconds connect{15000};
        // The whole exchange, connecting included.
        std::chrono::milliseconds transfer{60000};
    };

    // A new session, or null when the client library cannot give one.
    static std::unique_ptr<CInetMomSession> Open();
    ~CInetMomSession();
    CInetMomSession(const CInetMomSession&) = delete;
    CInetMomSession& operator=(const CInetMomSession&) = delete;

    // Sends one GET for the URL (http or https) and reads at most maxBody bytes of its answer.
    Answer Get(const std::string& url, const std::string& referer, size_t maxBody, const Timeouts& timeouts);

    void SetCredentials(std::string user, InetSecret password);
    bool HasCredentials() const { return !user_.empty() || !password_.empty(); }

    // For tests only: server certificates are checked against the authorities of this PEM file
    // alone, instead of the system's. Host names and validity are checked as always. The program
    // never sets it, and it is never taken from the registry or the environment; empty goes back
    // to the system's authorities.
    void SetTrustedAuthorityFile(std::string path) { authorityFile_ = std::move(path); }

private:
    explicit CInetMomSession(void* handle);
    void* handle_;  // the client library's handle, kept for connection reuse
    std::string user_;
    InetSecret password_;
    std::string authorityFile_;
};
