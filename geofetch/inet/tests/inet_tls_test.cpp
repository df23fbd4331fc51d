// The internet source over HTTPS against the test's own TLS server on 127.0.0.1: a certificate the
// client cannot trust is refused before any request is sent, and the same server is served once
// the authority that signed its certificate is trusted, unless the certificate is for another host
// or out of date.
#include "geofetch/inet/inet_mom_io.h"
#include "geofetch/inet/tests/gif_writer.h"
#include "geofetch/inet/tests/tokyo_request.h"
#include "geostore/coord_unit.h"
#include "geostore/model/mom_set.h"
#include "geostore/shapes/bitmap.h"
#include "testing/data_root.h"
#include "testing/http/test_certificates.h"
#include "testing/http/test_http_server.h"

#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using torvek_testing::CertificateRequest;
using torvek_testing::HttpRequest;
using torvek_testing::HttpResponse;
using torvek_testing::TestCertificate;
using torvek_testing::TestHttpServer;
using torvek_testing::makeSelfSignedCertificate;
using torvek_testing::makeSignedCertificate;
using torvek_testing::makeTestAuthority;

using inet_testing::kLevel9Scale;
using inet_testing::kReferer;
using inet_testing::kTokyoX;
using inet_testing::kTokyoY;

const std::string& tlsMapPicture() {
    static const std::string gif = torvek_testing::gifPicture(320, 240, [](int x, int) { return x < 160 ? 2 : 3; });
    return gif;
}

// An internet source whose sessions trust the authorities of one file, as only a test may set.
class TrustingInetMomIO : public CInetMomIO {
public:
    explicit TrustingInetMomIO(std::string authorityFile) : authorityFile_(std::move(authorityFile)) {}

protected:
    std::unique_ptr<CInetMomSession> OpenSession() override {
        std::unique_ptr<CInetMomSession> session = CInetMomIO::OpenSession();
        if (session && !authorityFile_.empty()) session->SetTrustedAuthorityFile(authorityFile_);
        return session;
    }

private:
    std::string authorityFile_;
};

class InetTlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
        // Image plugins are made on the main thread first (see the source's own tests).
        ASSERT_FALSE(QImage::fromData(QByteArray::fromStdString(tlsMapPicture())).isNull());
        authority_ = new TestCertificate(makeTestAuthority("Torvek test authority"));
    }
    static void TearDownTestSuite() {
        delete authority_;
        authority_ = nullptr;
    }
    void SetUp() override {
        CInetMomIO::SetReferer(kReferer);
        CInetMomIO::SetScreenResolution(96, 96);
        CInetMomIO::SetCredentialPrompt({});
        authorityFile = (torvek_testing::dataRoot() / "test-authority.pem").string();
        torvek_testing::writePemFile(authorityFile, authority_->certificatePem);
    }
    void TearDown() override { CInetMomIO::SetReferer(nullptr); }

    // What one load of a source that trusts the given file (none: the system's authorities) gives
    // from a TLS server with the certificate.
    struct Outcome {
        bool served = false;
        bool pictureDecoded = false;
        bool stopped = false;
        int handled = 0;
        size_t requests = 0;
        size_t connections = 0;
        size_t failedHandshakes = 0;
    };

    Outcome loadFrom(const TestCertificate& certificate, const std::string& trustedFile) {
        std::atomic<int> handled{0};
        TestHttpServer server(
            [&](const HttpRequest&) {
                ++handled;
                return HttpResponse{200, {{"Content-Type", "image/gif"}}, tlsMapPicture()};
            },
            certificate);
        auto io = com::Ptr<TrustingInetMomIO>::adopt(new TrustingInetMomIO(trustedFile));
        io->Init((server.origin() + "/map.cgi").c_str());
        io->SetTimeouts({2000ms, 3000ms});
        CMomSet* set = io->Load(CMomIO::RasterLayer, CMomIO::DefaultRaster, kTokyoX, kTokyoY, kLevel9Scale);

        Outcome out;
        out.served = set != nullptr;
        if (set) {
            auto* bitmap = set->GetCount() == 1 ? dynamic_cast<CMomBitmapHandler*>(set->GetAt(0)) : nullptr;
            out.pictureDecoded = bitmap && bitmap->GetImage() && bitmap->GetImage()->image().width() == 320;
            set->Release();
        }
        out.stopped = io->IsStopped();
        // The server may still be closing the connection the client gave up.
        for (int i = 0; i < 250 && server.connectionCount() == 0; ++i) std::this_thread::sleep_for(20ms);
        out.handled = handled;
        out.requests = server.requestCount();
        out.connections = server.connectionCount();
        out.failedHandshakes = server.failedHandshakes();
        return out;
    }

    static TestCertificate* authority_;
    std::string authorityFile;
};

TestCertificate* InetTlsTest::authority_ = nullptr;

TEST_F(InetTlsTest, ASelfSignedCertificateIsRefusedBeforeAnyRequest) {
    const Outcome out = loadFrom(makeSelfSignedCertificate({"127.0.0.1"}), "");
    EXPECT_FALSE(out.served);
    EXPECT_FALSE(out.stopped);  // that request fails; the source goes on
    EXPECT_EQ(out.handled, 0);
    EXPECT_EQ(out.requests, 0u);
    // The client did reach the server: it is the certificate that was refused, in the handshake.
    EXPECT_EQ(out.connections, 1u);
    EXPECT_EQ(out.failedHandshakes, 1u);
}

TEST_F(InetTlsTest, TheTrustedAuthoritysCertificateIsServedAndNoOther) {
    const TestCertificate& authority = *authority_;
    const TestCertificate otherAuthority = makeTestAuthority("Another test authority");
    struct Case {
        const char* what;
        TestCertificate certificate;
        bool trustAuthority;
        bool served;
    } cases[] = {
        {"signed for 127.0.0.1, authority trusted", makeSignedCertificate(authority, {"127.0.0.1"}), true, true},
        {"signed for 127.0.0.1, system authorities", makeSignedCertificate(authority, {"127.0.0.1"}), false, false},
        {"self-signed, authority trusted", makeSelfSignedCertificate({"127.0.0.1"}), true, false},
        {"another host name", makeSignedCertificate(authority, {"maps.torvek.test"}), true, false},
        {"another address", makeSignedCertificate(authority, {"127.0.0.2"}), true, false},
        {"expired", makeSignedCertificate(authority, CertificateRequest{"127.0.0.1", -48h, -1h}), true, false},
        {"not yet valid", makeSignedCertificate(authority, CertificateRequest{"127.0.0.1", 1h, 48h}), true, false},
        {"another authority's", makeSignedCertificate(otherAuthority, {"127.0.0.1"}), true, false},
    };
    for (const Case& c : cases) {
        const Outcome out = loadFrom(c.certificate, c.trustAuthority ? authorityFile : "");
        EXPECT_EQ(out.served, c.served) << c.what;
        EXPECT_FALSE(out.stopped) << c.what;
        // One connection each time: a refusal is the certificate's, never a server out of reach.
        EXPECT_EQ(out.connections, 1u) << c.what;
        if (c.served) {
            EXPECT_TRUE(out.pictureDecoded) << c.what;
            EXPECT_EQ(out.handled, 1) << c.what;
            EXPECT_EQ(out.requests, 1u) << c.what;
        } else {
            EXPECT_EQ(out.handled, 0) << c.what;
            EXPECT_EQ(out.requests, 0u) << c.what;
        }
    }
}

TEST_F(InetTlsTest, AnAuthorityFileThatCannotBeReadTrustsNothing) {
    const TestCertificate certificate = makeSignedCertificate(*authority_, {"127.0.0.1"});
    const std::string missing = (torvek_testing::dataRoot() / "no-such-authority.pem").string();
    const Outcome out = loadFrom(certificate, missing);
    EXPECT_FALSE(out.served);
    EXPECT_EQ(out.handled, 0);
    EXPECT_EQ(out.requests, 0u);
}

}  // namespace
