#pragma once
// The HTTP exchange of a web search: the form body POSTed to the service, the answer stored in a
// temporary file, every step reported to the caller's progress function. It runs on the caller's
// thread and waits no longer than its time-outs allow.
#include "platform/com/bstr.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace onlinedir {

// (context, progress 0-90, status code, text as a UTF-8 BSTR, final report): 0 goes on, anything
// else stops the exchange.
using ProgressFunction = int (*)(void* context, uint32_t progress, uint32_t status, com::BSTR text, bool final);

inline constexpr std::size_t kDefaultMaxAnswerBytes = 8u << 20;

struct ExchangeOptions {
    bool secure = false;              // https, with the certificate and host name checked
    long connectTimeoutMs = 15000;    // reaching the server
    long transferTimeoutMs = 60000;   // the whole exchange
    std::string caFile;               // certificates trusted for https; empty: the system's
    // Far above any real answer (a hundred hits is some tens of KB): a server that goes on past it
    // is stopped, and the search fails with a text saying why.
    std::size_t maxAnswerBytes = kDefaultMaxAnswerBytes;
};

struct ExchangeOutcome {
    bool ok = false;
    uint32_t status = 0;     // of the final report when it failed (6 or 8)
    std::string error;       // its text
};

// POSTs the body ("application/x-www-form-urlencoded") to host:port/path with the user agent
// "OnlineDir for Torvek", the proxy settings of the environment and no cache, and writes the whole
// answer to the file, or fails when it is longer than `maxAnswerBytes`. Redirections are not followed. On failure the last report is final
// (progress 90) and carries the status and its text.
ExchangeOutcome PostSearchRequest(std::string_view body, std::string_view host, std::string_view path, int port,
                                  const std::string& tempFile, ProgressFunction progress, void* context,
                                  const ExchangeOptions& options = {});

}  // namespace onlinedir
