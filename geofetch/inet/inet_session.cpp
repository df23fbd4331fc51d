// The web map-image source's HTTP client over libcurl.
#include "geofetch/inet/inet_session.h"
#include "platform/text/ascii_case.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Overwrites the bytes a text held, so a password does not linger in freed memory.
void wipe(std::string& s) {
    // A compiler may drop plain stores to memory that is never read again, so the bytes are
    // overwritten through a volatile pointer. This must come before clear(), which only resets the
    // length.
    if (!s.empty()) {
        volatile char* p = s.data();
        for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    }
    s.clear();
}

// Callers on other threads wait in call_once until the first has set libcurl up. The result is
// kept: after a failure there is no second try, and every later Open returns null.
bool globalReady() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

// What Get shares with its two callbacks during one transfer. body points into Get's own Answer,
// so an Exchange is of no use after that call.
struct Exchange {
    std::vector<uint8_t>* body = nullptr;
    size_t limit = 0;
    bool tooLarge = false;
    std::string realm;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* x = static_cast<Exchange*>(user);
    const size_t n = size * count;
    // The body may reach the limit but not pass it: with a limit of 10 and 8 bytes held, 2 more
    // are taken and 3 are refused. tooLarge tells Get why the transfer ended.
    if (x->body->size() + n > x->limit) {
        x->tooLarge = true;
        return 0;  // ends the transfer: the answer is refused, never cut or overflowed
    }
    x->body->insert(x->body->end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + n);
    return n;
}

// The realm of a challenge line such as: WWW-Authenticate: Basic realm="maps"
std::string realmOf(const std::string& line) {
    // The lowered copy serves the search only; the realm is cut from the line itself and so keeps
    // its case.
    const std::string l = text::toLowerAscii(line);
    size_t at = l.find("realm=");
    if (at == std::string::npos) return {};
    at += 6;
    if (at < line.size() && line[at] == '"') {
        // In ' Basic realm="maps"' the opening quote is at 13 and the closing one at 18, so 18 -
        // 13 - 1 = 4 characters from 14 give maps. Without a closing quote the rest of the line is
        // taken.
        const size_t end = line.find('"', at + 1);
        return line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    }
    size_t end = line.find_first_of(", \r\n", at);
    return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// libcurl passes each header line whole but without a terminating zero, hence the explicit length.
// Only the first 4096 bytes are examined, yet n is returned, because any other count would end the
// transfer.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* x = static_cast<Exchange*>(user);
    const size_t n = size * count;
    const std::string line(data, std::min<size_t>(n, 4096));
    const std::string l = text::toLowerAscii(line);
    if (l.rfind("http/", 0) == 0) {
        // A new answer (after a redirect or an authentication round) starts over.
        x->realm.clear();
        x->body->clear();
        x->tooLarge = false;
    } else if (l.rfind("www-authenticate:", 0) == 0 && x->realm.empty()) {
        // 17 is the length of "www-authenticate:". The first realm of an answer is kept; a
        // challenge without one leaves room for the next.
        x->realm = realmOf(line.substr(17));
    }
    return n;
}

// libcurl does not copy a header list, so it must outlive curl_easy_perform. As a local of Get it
// is freed on every way out.
struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    bool add(const char* line) {
        // A failed append returns null and leaves the old list intact, so list changes only on
        // success and the destructor can still free it.
        curl_slist* next = curl_slist_append(list, line);
        if (!next) return false;
        list = next;
        return true;
    }
};

}  // namespace

InetSecret::InetSecret(InetSecret&& o) noexcept : text_(std::move(o.text_)) { wipe(o.text_); }
InetSecret& InetSecret::operator=(InetSecret&& o) noexcept {
    if (this != &o) {
        wipe(text_);
        text_ = std::move(o.text_);
        wipe(o.text_);
    }
    return *this;
}
InetSecret::~InetSecret() { wipe(text_); }
void InetSecret::assign(std::string text) {
    wipe(text_);
    text_ = std::move(text);
    wipe(text);
}
void InetSecret::clear() { wipe(text_); }

std::unique_ptr<CInetMomSession> CInetMomSession::Open() {
    if (!globalReady()) return nullptr;
    CURL* handle = curl_easy_init();
    if (!handle) return nullptr;
    return std::unique_ptr<CInetMomSession>(new CInetMomSession(handle));
}

CInetMomSession::CInetMomSession(void* handle) : handle_(handle) {}

CInetMomSession::~CInetMomSession() {
    CURL* curl = static_cast<CURL*>(handle_);
    // The library keeps its own copies of the credentials; have it drop them before the handle goes.
    curl_easy_setopt(curl, CURLOPT_USERNAME, nullptr);
    curl_easy_setopt(curl, CURLOPT_PASSWORD, nullptr);
    curl_easy_cleanup(curl);
    wipe(user_);
}

void CInetMomSession::SetCredentials(std::string user, InetSecret password) {
    wipe(user_);
    user_ = std::move(user);
    password_ = std::move(password);
}

CInetMomSession::Answer CInetMomSession::Get(const std::string& url, const std::string& referer, size_t maxBody,
                                             const Timeouts& timeouts) {
    Answer answer;
    CURL* curl = static_cast<CURL*>(handle_);
    // Drops the options of the last request, such as its Referer, but keeps live connections for
    // reuse. Whatever a request depends on must therefore be set again below.
    curl_easy_reset(curl);

    Exchange x;
    x.body = &answer.body;
    x.limit = maxBody;

    HeaderList headers;
    const std::string from = std::string("From: ") + kFromAddress;
    const bool headersMade = headers.add("Accept: image/gif") && headers.add(from.c_str()) &&
                             headers.add("Cache-Control: no-cache") && headers.add("Pragma: no-cache");

    // One failed option keeps the request from being sent, so it cannot run without, say, the
    // protocol limits.
    bool ok = headersMade;
    auto set = [&](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(curl_easy_setopt(curl, CURLOPT_URL, url.c_str()));
    set(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L));
    set(curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects));
    set(curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L));
    set(curl_easy_setopt(curl, CURLOPT_USERAGENT, kAgent));
    if (!referer.empty()) set(curl_easy_setopt(curl, CURLOPT_REFERER, referer.c_str()));
    set(curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list));
    set(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L));
    if (!authorityFile_.empty()) {
        // Only this file's authorities: the system's folder of authorities is switched off too.
        set(curl_easy_setopt(curl, CURLOPT_CAINFO, authorityFile_.c_str()));
        set(curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr));
    }
    set(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count())));
    set(curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.transfer.count())));
    set(curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBody)));
    set(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onBody));
    set(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &x));
    set(curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &onHeader));
    set(curl_easy_setopt(curl, CURLOPT_HEADERDATA, &x));
    if (HasCredentials()) {
        set(curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY)));
        set(curl_easy_setopt(curl, CURLOPT_USERNAME, user_.c_str()));
        set(curl_easy_setopt(curl, CURLOPT_PASSWORD, password_.reveal().c_str()));
        // Never hand the credentials to the host a redirect leads to.
        set(curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L));
    }
    if (!ok) {
        answer.outcome = Outcome::SetupFailed;
        return answer;
    }

    const CURLcode result = curl_easy_perform(curl);
    answer.realm = x.realm;
    // Size is tested first because a refusal in onBody also makes curl_easy_perform return an
    // error, which would otherwise count as Failed. CURLE_FILESIZE_EXCEEDED covers an announced
    // length above maxBody.
    if (x.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        answer.outcome = Outcome::TooLarge;
        answer.body.clear();
    } else if (result != CURLE_OK) {
        answer.outcome = Outcome::Failed;
        answer.body.clear();
    } else {
        // Any final status counts as Answered, a 401 or 500 too; judging it is left to the caller.
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        answer.outcome = Outcome::Answered;
        answer.status = status;
    }
    // The library's copies of the credentials go with the options of this request.
    curl_easy_setopt(curl, CURLOPT_USERNAME, nullptr);
    curl_easy_setopt(curl, CURLOPT_PASSWORD, nullptr);
    return answer;
}
