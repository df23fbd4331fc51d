/*
 * Sends one search as an HTTP POST through libcurl and stores what comes back. PostSearchRequest
 * reports and checks first, then sets up the handle and runs the transfer, during which libcurl
 * calls onHeader and onBody on the same thread. These share a Transfer, where they collect the
 * answer and note why they stopped; the flags are turned into an outcome afterwards. The answer
 * stays in memory until receiving has ended, so an aborted or too large one never reaches the
 * file.
 */
#include "spotdirs/onlinedir/search_exchange.h"

#include "spotdirs/onlinedir/web_texts.h"

#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace onlinedir {

namespace {

constexpr uint32_t kProgressCeiling = 90;
constexpr std::size_t kReadSize = 4096;

// What the steps of one exchange share. Once `aborted` is set, later reports return false even if
// the caller then answers 0, until the flag is cleared.
struct Exchange {
    ProgressFunction progress;
    void* context;
    uint32_t counter = 0;
    bool aborted = false;

    // One report; false when the caller asks to stop.
    bool report(uint32_t step, uint32_t status, const char* text) {
        // The four steps before sending bring the counter to 20 and the status to 25; the ceiling
        // holds it at 90 however long the answer is.
        counter = std::min(counter + step, kProgressCeiling);
        if (!progress) return true;
        com::Bstr b(text);
        if (progress(context, counter, status, b.get(), false) != 0) aborted = true;
        return !aborted;
    }
    void finalReport(uint32_t status, const std::string& text) {
        if (!progress) return;
        com::Bstr b(text);
        progress(context, kProgressCeiling, status, b.get(), true);
    }
};

// Handed to both libcurl callbacks. The pointers are borrowed, so the exchange and the handle have
// to outlive the transfer.
struct Transfer {
    Exchange* exchange;
    CURL* curl;
    bool headersDone = false;
    long httpStatus = 0;
    bool statusRefused = false;
    bool stoppedAtStatus = false;
    bool tooLarge = false;
    std::size_t limit = 0;
    int reads = 0;
    std::string answer;
};

// The end of each header block: the status of the last (final) one is read once.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    // libcurl calls this for each header line; the blank line closes a block.
    if (line != "\r\n" && line != "\n") return n;
    long code = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 100 && code < 200) return n;  // an interim answer; the real one follows
    t->headersDone = true;
    t->httpStatus = code;
    if (!t->exchange->report(5, kStatusSearching, kTextSearching)) {
        t->stoppedAtStatus = true;
        // A count other than the one received makes libcurl end the transfer.
        return 0;
    }
    if (code < 200 || code > 299) {
        t->statusRefused = true;
        return 0;
    }
    return n;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // Cut into pieces so that the caller can stop between them: 10000 bytes go as 4096, 4096 and
    // 1808.
    for (size_t done = 0; done < n;) {
        size_t piece = std::min(kReadSize, n - done);
        // The step alternates so that the counter creeps up by one for every second read.
        uint32_t step = (t->reads == 0) ? 0 : (t->reads % 2 == 1 ? 1 : 0);
        if (!t->exchange->report(step, kStatusSearching, kTextDownloading)) return 0;
        // The subtraction cannot fall below zero, since the answer never grows past the limit.
        if (piece > t->limit - t->answer.size()) {
            t->tooLarge = true;
            return 0;
        }
        t->answer.append(data + done, piece);
        ++t->reads;
        done += piece;
    }
    return n;
}

void initialiseOnce() {
    // libcurl's global set-up has to come before the first handle, and runs once even if searches
    // start on several threads.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The host becomes part of the URL, where ":", "/" or "@" would shift the parts, so only letters,
// digits, dots and hyphens pass. This leaves out IPv6 literals.
bool plainHost(std::string_view host) {
    if (host.empty() || host.size() > 1024) return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    });
}

// A query after "?" may be part of the path; "#" may not, as a fragment is not sent to the server.
// Blanks and control characters would break up the request line.
bool plainPath(std::string_view path) {
    if (path.empty() || path.front() != '/' || path.size() > 1024) return false;
    return std::none_of(path.begin(), path.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F || c == '#';
    });
}

}  // namespace

ExchangeOutcome PostSearchRequest(std::string_view body, std::string_view host, std::string_view path, int port,
                                  const std::string& tempFile, ProgressFunction progress, void* context,
                                  const ExchangeOptions& options) {
    Exchange ex{progress, context};
    // Every failing return goes through here, which gives the caller one final report. A stop the
    // caller asked for wins over the failure passed in.
    auto fail = [&](uint32_t status, std::string text) {
        if (ex.aborted) {
            status = kStatusAborted;
            text = kTextAborted;
        }
        ex.finalReport(status, text);
        return ExchangeOutcome{false, status, std::move(text)};
    };

    // Steps up to sending: an abort or a refusal here ends the exchange without the disconnect report.
    if (!ex.report(5, kStatusConnecting, kTextConnecting)) return fail(kStatusAborted, kTextAborted);
    initialiseOnce();
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl || !plainHost(host) || !plainPath(path) || port <= 0 || port > 65535)
        return fail(kStatusFailed, kTextCannotConnect);
    if (!ex.report(5, kStatusConnecting, kTextConnecting)) return fail(kStatusAborted, kTextAborted);

    std::string url = std::string(options.secure ? "https://" : "http://") + std::string(host) + ":" +
                      std::to_string(port) + std::string(path);
    Transfer transfer{&ex, curl.get()};
    transfer.limit = options.maxAnswerBytes;
    // libcurl does not copy the list, so it has to live until the transfer is over.
    std::unique_ptr<curl_slist, ListFree> headers;
    auto addHeader = [&](const char* h) { headers.reset(curl_slist_append(headers.release(), h)); };
    addHeader("Content-Type: application/x-www-form-urlencoded");
    addHeader("Cache-Control: no-cache");
    addHeader("Pragma: no-cache");
    // An empty Expect takes out the header libcurl may add for larger bodies, so the body does not
    // wait for an interim answer.
    addHeader("Expect:");
    if (!headers || !ex.report(5, kStatusSearching, kTextSearching))
        return fail(ex.aborted ? kStatusAborted : kStatusFailed, ex.aborted ? kTextAborted : kTextCannotConnect);

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, options.secure ? "https" : "http");
    // A 3xx answer thus reaches onHeader as it is and is refused there.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "OnlineDir for Torvek");
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // Not copied by libcurl: the caller's bytes must stay until the transfer ends. The size is
    // given because a view need not end with a zero.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, options.transferTimeoutMs);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(kReadSize));
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

    if (!ex.report(5, kStatusSearching, kTextSearching)) return fail(kStatusAborted, kTextAborted);
    curl_easy_perform(c);

    // Not sent, no answer, stopped at the status, or an answer outside 200-299: no disconnect report.
    if (!transfer.headersDone) return fail(kStatusFailed, kTextCannotConnect);
    if (transfer.stoppedAtStatus) return fail(kStatusAborted, kTextAborted);
    if (transfer.statusRefused) return fail(kStatusFailed, transfer.httpStatus == 503 ? kTextBusy : kTextCannotConnect);

    // Receiving ended (a failed read ends it too); store the answer, then the disconnect report.
    uint32_t status = 0;
    std::string error;
    if (ex.aborted) {
        transfer.answer.clear();
        status = kStatusAborted;
        error = kTextAborted;
    } else if (transfer.tooLarge) {
        transfer.answer.clear();
        status = kStatusFailed;
        error = kTextAnswerTooLarge;
    } else if (transfer.answer.empty() && transfer.httpStatus == 200) {
        // An empty answer with status 200 is reported as a busy service; with another 2xx status
        // it is stored as an empty file.
        status = kStatusFailed;
        error = kTextBusy;
    } else {
        try {
            framework::FileStream out(tempFile, framework::FileStream::Mode::Replace, framework::kOwnerOnlyFileMode);
            out.write(transfer.answer.data(), transfer.answer.size());
            out.commit();
        } catch (const framework::FileException&) {
            // Only noted here, so that the disconnect report still comes before the final one.
            status = kStatusFailed;
            error = kTextCannotConnect;
        }
    }
    // Remembered and then cleared, so that the disconnect report is judged by its own answer; an
    // earlier stop still ends in failure.
    bool stopped = ex.aborted;
    ex.aborted = false;
    if (!ex.report(2, kStatusDisconnected, kTextDisconnected) || stopped) return fail(kStatusAborted, kTextAborted);
    if (status != 0) return fail(status, error);
    return {true, 0, {}};
}

}  // namespace onlinedir
