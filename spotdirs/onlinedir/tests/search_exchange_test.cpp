// The HTTP exchange of a web search against the test server on 127.0.0.1.
#include "platform/text/cp932.h"
#include "platform/text/utf.h"
#include "spotdirs/onlinedir/search_answer.h"
#include "spotdirs/onlinedir/search_exchange.h"
#include "spotdirs/onlinedir/web_texts.h"
#include "testing/data_root.h"
#include "testing/http/test_certificates.h"
#include "testing/http/test_http_server.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

using namespace onlinedir;
using torvek_testing::HttpRequest;
using torvek_testing::HttpResponse;
using torvek_testing::TestHttpServer;

namespace {

// Runs PostSearchRequest against a local TestHttpServer and checks the outcome, the progress
// reports and the answer file against each other. The fixture's post() passes the server's port,
// the answer file and the recorder into a call; the server's handler decides what comes back, and
// its request list shows what was really sent. Recorder logs the reports and can answer stop to
// one of them, which drives the abort cases. Recorder and answer file outlive a single call, so
// tests that loop over cases reset them where a check depends on it.
constexpr const char* kPath = "/Torvek/srch-bin/searchspot.cgi";

// One call of the progress function, with the text copied into a string so that it can be compared
// after the call has returned. The defaulted comparison lets whole report lists be checked with
// one EXPECT_EQ.
struct Report {
    uint32_t progress;
    uint32_t status;
    std::string text;
    bool final;
    bool operator==(const Report&) const = default;
};

// Found by GoogleTest when a comparison fails, so the message shows the reports in readable form
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Report& r) {
    return os << "{" << r.progress << ", " << r.status << ", " << r.text << (r.final ? ", final}" : "}");
}

// Logs the reports and picks the one to stop at, by index or by text. With the defaults it never
// stops: no index equals -1, and an empty text is not compared.
struct Recorder {
    std::vector<Report> reports;
    // Answers "stop" to the report with this index.
    int stopAt = -1;
    // Answers "stop" to the first report with this text.
    std::string stopAtText;

    // The report is stored before the stop is decided, so the report that was answered with 1 is
    // in the list too.
    static int onProgress(void* context, uint32_t progress, uint32_t status, com::BSTR text, bool final) {
        auto* self = static_cast<Recorder*>(context);
        self->reports.push_back({progress, status, std::string(com::bstrView(text)), final});
        int index = static_cast<int>(self->reports.size()) - 1;
        if (index == self->stopAt) return 1;
        if (!self->stopAtText.empty() && self->reports.back().text == self->stopAtText) {
            // Cleared so that the text stops the exchange once; later reports with the same text
            // are answered with 0.
            self->stopAtText.clear();
            return 1;
        }
        return 0;
    }
};

// Reads in binary mode so that bytes compare exactly. A file that cannot be opened gives an empty
// string, so tests that care whether it exists ask the file system instead.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class WebExchangeTest : public ::testing::Test {
protected:
    // The exchange takes the environment's proxies; none may stand between it and the test server.
    torvek_testing::ScopedEnv proxies[8] = {{"http_proxy", std::nullopt},  {"HTTP_PROXY", std::nullopt},
                                            {"https_proxy", std::nullopt}, {"HTTPS_PROXY", std::nullopt},
                                            {"all_proxy", std::nullopt},   {"ALL_PROXY", std::nullopt},
                                            {"no_proxy", std::nullopt},    {"NO_PROXY", std::nullopt}};
    // Successive calls in one test write to this same path, so a check that no file was left needs
    // the file removed beforehand.
    std::string answerFile = (torvek_testing::dataRoot() / "_TMPBSC1.tmp").string();
    Recorder recorder;

    // Does not reset the recorder: a second call appends its reports to those of the first.
    ExchangeOutcome post(TestHttpServer& server, std::string_view body = "?App=Torvek5&SbmtPB=SRCH_NAME&Name=%41",
                         ExchangeOptions options = {}) {
        return PostSearchRequest(body, "127.0.0.1", kPath, server.port(), answerFile, &Recorder::onProgress,
                                 &recorder, options);
    }
};

HttpResponse answerOf(int status, std::string body) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

}  // namespace

TEST_F(WebExchangeTest, RequestAsTheServerReceivesIt) {
    TestHttpServer server([](const HttpRequest&) { return answerOf(200, "<poix/>"); });
    // The leading question mark belongs to the body. The checks below expect the bare path as the
    // target and a Content-Length that counts the mark as well.
    std::string body = "?App=Torvek5&SbmtPB=SRCH_NAME&Name=%1B%24%42%45%6C%35%7E%1B%28%42&RtnNum=100";
    ASSERT_TRUE(post(server, body).ok);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const HttpRequest& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, kPath);
    EXPECT_EQ(r.value("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.value("User-Agent"), "OnlineDir for Torvek");
    EXPECT_EQ(r.value("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(r.value("Cache-Control"), "no-cache");
    EXPECT_EQ(r.value("Host"), "127.0.0.1:" + std::to_string(server.port()));
    // An Expect: 100-continue header would let the client hold the body back until the server has
    // given an interim answer.
    EXPECT_TRUE(r.values("Expect").empty());
    EXPECT_EQ(r.body, body);
}

TEST_F(WebExchangeTest, ReportsOfAnAnswerInOneDelivery) {
    TestHttpServer server([](const HttpRequest&) { return answerOf(200, "<poix/>"); });
    ExchangeOutcome out = post(server);
    ASSERT_TRUE(out.ok);
    // Status goes from 0 while connecting to 1 while searching and downloading, then 2 once
    // disconnected. The entry at index 4, the last one with the searching text, is the one the
    // abort test stops at by number.
    std::vector<Report> expected = {
        {5, 0, kTextConnecting, false},   {10, 0, kTextConnecting, false}, {15, 1, kTextSearching, false},
        {20, 1, kTextSearching, false},   {25, 1, kTextSearching, false},  {25, 1, kTextDownloading, false},
        {27, 2, kTextDisconnected, false},
    };
    EXPECT_EQ(recorder.reports, expected);
    EXPECT_EQ(readFile(answerFile), "<poix/>");
}

TEST_F(WebExchangeTest, LongAnswerInReadsOfAtMost4096Bytes) {
    std::string body(10000, 'x');
    // A varied letter at each 97th byte makes blocks that were swapped or written twice show up in
    // the comparison, which a body of x alone would hide.
    for (size_t i = 0; i < body.size(); i += 97) body[i] = static_cast<char>('a' + i % 26);
    TestHttpServer server([&](const HttpRequest&) { return answerOf(200, body); });
    ASSERT_TRUE(post(server).ok);
    EXPECT_EQ(readFile(answerFile), body);
    std::vector<uint32_t> receiving;
    for (const auto& r : recorder.reports)
        if (r.text == kTextDownloading) receiving.push_back(r.progress);
    // 10000 bytes need at least three reads of up to 4096: 4096 + 4096 + 1808. The network may
    // deliver smaller pieces, so only the lower bound is fixed.
    ASSERT_GE(receiving.size(), 3u);
    // 0 before the first read, then 1 after every odd-numbered read and 0 after every even one.
    for (size_t i = 0; i < receiving.size(); ++i) {
        // The whole-number division gives 25, 26, 26, 27, 27 and so on, one step for two reports.
        EXPECT_EQ(receiving[i], 25 + (i + 1) / 2) << i;
    }
}

TEST_F(WebExchangeTest, AnswersAreWrittenWhole) {
    std::string sjis = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><poix><name>" +
                       text::utf8ToCp932("東京タワー", u'?') + "</name></poix>";
    std::u16string wide = u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><poix><name>東京</name></poix>";
    // The length is passed explicitly because each ASCII character has a zero byte in UTF-16;
    // building the string from a terminated pointer would end it early.
    std::string utf16(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    for (const std::string& body : {sjis, utf16}) {
        TestHttpServer server([&](const HttpRequest&) { return answerOf(200, body); });
        ASSERT_TRUE(post(server).ok);
        EXPECT_EQ(readFile(answerFile), body);
    }
}

TEST_F(WebExchangeTest, HttpStatusRules) {
    struct Case {
        int status;
        std::string body;
        std::string text;
        bool disconnectReport;
    } cases[] = {
        {503, "busy", kTextBusy, false},
        {404, "missing", kTextCannotConnect, false},
        {500, "", kTextCannotConnect, false},
        {200, "", kTextBusy, true},  // an empty 200
    };
    // Only the empty 200 gets as far as the disconnect report; the other statuses fail before it,
    // whether or not they bring a body.
    for (const auto& c : cases) {
        recorder.reports.clear();
        // Without this, a file left by an earlier case could be mistaken for one written by this
        // case.
        std::filesystem::remove(answerFile);
        TestHttpServer server([&](const HttpRequest&) { return answerOf(c.status, c.body); });
        ExchangeOutcome out = post(server);
        EXPECT_FALSE(out.ok) << c.status;
        EXPECT_EQ(out.status, kStatusFailed);
        EXPECT_EQ(out.error, c.text) << c.status;
        // back() on an empty vector is undefined, so the test must end here if nothing was
        // reported.
        ASSERT_FALSE(recorder.reports.empty());
        EXPECT_EQ(recorder.reports.back(), (Report{90, kStatusFailed, c.text, true})) << c.status;
        bool disconnected = false;
        for (const auto& r : recorder.reports) disconnected |= r.text == kTextDisconnected;
        EXPECT_EQ(disconnected, c.disconnectReport) << c.status;
        EXPECT_FALSE(std::filesystem::exists(answerFile)) << c.status;
    }
}

TEST_F(WebExchangeTest, ServerThatNeverAnswersFailsWithinTheTimeOut) {
    HttpResponse hang;
    hang.hang = true;
    TestHttpServer server([&](const HttpRequest&) { return hang; });
    ExchangeOptions options;
    // The limit is 400 ms, while the check below allows 3 seconds, which leaves room for a slow
    // machine and still fails if the time-out is ignored.
    options.transferTimeoutMs = 400;
    auto start = std::chrono::steady_clock::now();
    ExchangeOutcome out = post(server, "?App=Torvek5&", options);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, kTextCannotConnect);
    EXPECT_LT(elapsed, std::chrono::seconds(3));
    EXPECT_EQ(recorder.reports.back(), (Report{90, kStatusFailed, kTextCannotConnect, true}));
}

TEST_F(WebExchangeTest, NoServerListening) {
    int port = 0;
    {
        // The server lives only long enough to be given a port; once the scope ends, nothing of
        // this test listens there.
        TestHttpServer gone([](const HttpRequest&) { return answerOf(200, "x"); });
        port = gone.port();
    }
    ExchangeOutcome out =
        PostSearchRequest("?App=Torvek5&", "127.0.0.1", kPath, port, answerFile, &Recorder::onProgress, &recorder);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, kTextCannotConnect);
}

TEST_F(WebExchangeTest, AbortAnsweredAtAnyReport) {
    struct Case {
        std::string stopAtText;
        int stopAt;
        bool requestSent;
        bool disconnectReport;
    } cases[] = {
        {kTextConnecting, -1, false, false},
        {"", 4, true, false},                // the status report
        {kTextDownloading, -1, true, true},
        {kTextDisconnected, -1, true, true},
    };
    // The status report is chosen by index because its text also belongs to the two reports before
    // it. Stopping there gives no disconnect report, while stopping at the download does.
    for (const auto& c : cases) {
        // A new recorder is needed rather than a cleared list, since stopAt and stopAtText would
        // otherwise carry over from the previous case.
        recorder = Recorder{};
        recorder.stopAtText = c.stopAtText;
        recorder.stopAt = c.stopAt;
        std::filesystem::remove(answerFile);
        TestHttpServer server([](const HttpRequest&) { return answerOf(200, "<poix/>"); });
        ExchangeOutcome out = post(server);
        EXPECT_FALSE(out.ok) << c.stopAtText << c.stopAt;
        EXPECT_EQ(out.status, kStatusAborted);
        EXPECT_EQ(out.error, kTextAborted);
        EXPECT_EQ(recorder.reports.back(), (Report{90, kStatusAborted, kTextAborted, true}));
        // An abort at the first report, with progress 5, comes before anything is sent, so the
        // server must have seen no request.
        EXPECT_EQ(server.requestCount(), c.requestSent ? 1u : 0u) << c.stopAtText << c.stopAt;
        // Counted rather than flagged, so that a disconnect reported twice fails as well.
        int disconnects = 0;
        for (const auto& r : recorder.reports) disconnects += r.text == kTextDisconnected;
        EXPECT_EQ(disconnects, c.disconnectReport ? 1 : 0) << c.stopAtText << c.stopAt;
    }
}

TEST_F(WebExchangeTest, NothingIsEverSentToAnotherHost) {
    TestHttpServer other([](const HttpRequest&) { return answerOf(200, "<poix/>"); });
    TestHttpServer server([&](const HttpRequest&) {
        // The redirect must not be followed: the 302 itself ends the exchange as a failure, and
        // the second server's count stays at 0.
        HttpResponse r = answerOf(302, "");
        r.headers.push_back({"Location", other.origin() + "/elsewhere"});
        return r;
    });
    ExchangeOutcome out = post(server);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, kTextCannotConnect);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(other.requestCount(), 0u);

    // Host and path texts that would name another server or smuggle a request are refused unsent.
    for (auto [host, path] : {std::pair<std::string, std::string>{"127.0.0.1@evil", kPath},
                              {"127.0.0.1/x", kPath},
                              {"127.0.0.1", "x"},
                              {"127.0.0.1", "/a b"},
                              {"127.0.0.1", "/a\r\nHost: evil"},
                              {"", kPath}}) {
        recorder = Recorder{};
        ExchangeOutcome refused = PostSearchRequest("?App=Torvek5&", host, path, server.port(), answerFile,
                                                    &Recorder::onProgress, &recorder);
        EXPECT_FALSE(refused.ok) << host << path;
        EXPECT_EQ(refused.error, kTextCannotConnect);
    }
    // Still the one request from the redirect part; the six refused pairs have added none.
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(WebExchangeTest, WithoutAProgressFunction) {
    TestHttpServer server([](const HttpRequest&) { return answerOf(200, "<poix/>"); });
    // With a null function there is nobody to report to or to ask about stopping, and the exchange
    // must still run to its end and write the file.
    EXPECT_TRUE(PostSearchRequest("?App=Torvek5&", "127.0.0.1", kPath, server.port(), answerFile, nullptr, nullptr).ok);
    EXPECT_EQ(readFile(answerFile), "<poix/>");
}

TEST_F(WebExchangeTest, SecureExchangeChecksCertificateAndHost) {
    auto authority = torvek_testing::makeTestAuthority("Search Test Authority");
    auto caFile = torvek_testing::dataRoot() / "authority.pem";
    torvek_testing::writePemFile(caFile, authority.certificatePem);
    ExchangeOptions options;
    options.secure = true;
    // The test authority is made on the spot, so its certificate has to be handed over as the CA
    // file for the first case to succeed.
    options.caFile = caFile.string();
    options.transferTimeoutMs = 5000;

    struct Case {
        const char* what;
        torvek_testing::TestCertificate identity;
        bool ok;
    } cases[] = {
        {"signed for 127.0.0.1", torvek_testing::makeSignedCertificate(authority, {"127.0.0.1"}), true},
        {"signed for another host", torvek_testing::makeSignedCertificate(authority, {"maps.test"}), false},
        {"self-signed", torvek_testing::makeSelfSignedCertificate({"127.0.0.1"}), false},
    };
    // The second case has a valid signature but the wrong name, the third the right name but no
    // signature of the authority, so either check missing would let one of them through.
    for (const auto& c : cases) {
        recorder = Recorder{};
        TestHttpServer server([](const HttpRequest&) { return answerOf(200, "<poix/>"); }, c.identity);
        ExchangeOutcome out = post(server, "?App=Torvek5&", options);
        EXPECT_EQ(out.ok, c.ok) << c.what;
        // The refusal comes during the handshake, before the form text has left the client.
        EXPECT_EQ(server.requestCount(), c.ok ? 1u : 0u) << c.what;
        if (!c.ok) {
            EXPECT_EQ(out.error, kTextCannotConnect) << c.what;
        }
    }
}

TEST_F(WebExchangeTest, CutAnswerKeepsWhatArrived) {
    const std::string sent = "<poix class=\"TKW\"><header><status>200</status></header><body><spotlist><spot><na";
    // The header promises 5000 bytes while the body stops inside a tag, so the connection ends
    // early. The exchange keeps the part and returns ok; it is the reader that turns it down
    // below.
    TestHttpServer server([&](const HttpRequest&) {
        HttpResponse r = answerOf(200, sent);
        r.sendLength = false;
        r.headers.push_back({"Content-Length", "5000"});
        return r;
    });
    ExchangeOutcome out = post(server);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(readFile(answerFile), sent);

    // A document cut short has no document element: read as a busy server, no hit taken.
    std::vector<WebSpotRecord> records;
    AnswerOutcome read = ParseSearchAnswer(answerFile, records);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.error, kTextBusy);
    EXPECT_TRUE(records.empty());
}

TEST_F(WebExchangeTest, AnswerLongerThanTheLimitIsRefused) {
    struct Case {
        std::size_t bodySize;
        bool ok;
    } cases[] = {{10000, true}, {10001, false}, {3 * 10000, false}};
    // The limit itself is still allowed: 10000 bytes pass, one more is refused, and so is a body
    // three times as long.
    for (const auto& c : cases) {
        recorder.reports.clear();
        std::filesystem::remove(answerFile);
        std::string body(c.bodySize, 'x');
        TestHttpServer server([&](const HttpRequest&) { return answerOf(200, body); });
        ExchangeOptions options;
        options.maxAnswerBytes = 10000;
        ExchangeOutcome out = post(server, "?App=Torvek5&", options);
        EXPECT_EQ(out.ok, c.ok) << c.bodySize;
        if (c.ok) {
            EXPECT_EQ(readFile(answerFile).size(), c.bodySize);
        } else {
            EXPECT_EQ(out.status, kStatusFailed);
            EXPECT_EQ(out.error, kTextAnswerTooLarge);
            EXPECT_EQ(recorder.reports.back(), (Report{90, kStatusFailed, kTextAnswerTooLarge, true}));
            // The part received before the limit was passed must not stay behind, where it could
            // be read as an answer.
            EXPECT_FALSE(std::filesystem::exists(answerFile)) << c.bodySize;
        }
    }
}
