// The test server's TLS mode and the certificates tests make for it, checked with OpenSSL's own
// client and chain verification, so that a fault here is not hidden by the client under test.
#include "testing/http/test_certificates.h"
#include "testing/http/test_http_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace torvek_testing;
using namespace std::chrono_literals;

// Lets CertPtr own an X509 reference, so the early returns and failing assertions in this file
// release it too.
struct X509Deleter {
    void operator()(X509* x) const { X509_free(x); }
};
using CertPtr = std::unique_ptr<X509, X509Deleter>;

// Parses the first certificate in the PEM text and gives null when there is none. The BIO reads
// the string's own bytes without copying them, so it is freed before the string can go away.
CertPtr readPem(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    CertPtr cert(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return cert;
}

// The result of verifying the certificate against the trusted one for the host (an address or a
// name), as a client connecting there would.
int verify(const TestCertificate& server, const TestCertificate& trusted, const std::string& host) {
    // A text that does not parse gives -1, which is no X509_V_ code and so cannot pass for a
    // verification result.
    CertPtr leaf = readPem(server.certificatePem);
    CertPtr anchor = readPem(trusted.certificatePem);
    if (!leaf || !anchor) return -1;
    X509_STORE* store = X509_STORE_new();
    // The store takes its own reference to the anchor, so CertPtr still frees the one it holds.
    X509_STORE_add_cert(store, anchor.get());
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    // The last argument would carry intermediate certificates. With none given, the leaf must be
    // issued directly by the anchor or be the anchor itself.
    X509_STORE_CTX_init(context, store, leaf.get(), nullptr);
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context);
    unsigned char address[16];
    if (inet_pton(AF_INET, host.c_str(), address) == 1) X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    else X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
    X509_STORE_CTX_set_purpose(context, X509_PURPOSE_SSL_SERVER);
    const int ok = X509_verify_cert(context);
    // The error is read while the context still exists, since the context owns it.
    const int error = ok == 1 ? X509_V_OK : X509_STORE_CTX_get_error(context);
    X509_STORE_CTX_free(context);
    X509_STORE_free(store);
    // OpenSSL's error queue belongs to the thread, so entries left by a failed verification would
    // otherwise show up in later calls.
    ERR_clear_error();
    return error;
}

TEST(TestCertificates, VerifyAsTheyWereMadeFor) {
    const TestCertificate authority = makeTestAuthority("Torvek test authority");
    const TestCertificate otherAuthority = makeTestAuthority("Another authority");
    const TestCertificate selfSigned = makeSelfSignedCertificate({"127.0.0.1"});
    const TestCertificate local = makeSignedCertificate(authority, {"127.0.0.1"});
    const TestCertificate named = makeSignedCertificate(authority, {"maps.torvek.test"});
    // The two offsets bound the validity relative to now: this one ended a day ago, and the next
    // begins a day ahead. Margins of a day keep the results independent of how long the test runs.
    const TestCertificate expired = makeSignedCertificate(authority, {"127.0.0.1", -48h, -24h});
    const TestCertificate early = makeSignedCertificate(authority, {"127.0.0.1", 24h, 48h});
    const TestCertificate oldAuthority = makeTestAuthority("Old authority", -48h, -24h);
    // This certificate keeps the default dates, so the expiry expected for it below can only come
    // from its authority.
    const TestCertificate underOld = makeSignedCertificate(oldAuthority, {"127.0.0.1"});

    // The cases hold references, so the certificates above must be named locals that outlive the
    // table.
    struct Case {
        const char* what;
        const TestCertificate& server;
        const TestCertificate& trusted;
        std::string host;
        int expected;
    } cases[] = {
        {"signed, for the address", local, authority, "127.0.0.1", X509_V_OK},
        {"signed, for the name", named, authority, "maps.torvek.test", X509_V_OK},
        {"signed, another address", local, authority, "127.0.0.2", X509_V_ERR_IP_ADDRESS_MISMATCH},
        {"signed for a name, asked by address", named, authority, "127.0.0.1", X509_V_ERR_IP_ADDRESS_MISMATCH},
        {"signed for a name, another name", named, authority, "other.torvek.test", X509_V_ERR_HOSTNAME_MISMATCH},
        {"expired", expired, authority, "127.0.0.1", X509_V_ERR_CERT_HAS_EXPIRED},
        {"not yet valid", early, authority, "127.0.0.1", X509_V_ERR_CERT_NOT_YET_VALID},
        {"authority expired", underOld, oldAuthority, "127.0.0.1", X509_V_ERR_CERT_HAS_EXPIRED},
        {"another authority trusted", local, otherAuthority, "127.0.0.1",
         X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
        {"self-signed, authority trusted", selfSigned, authority, "127.0.0.1", X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
        {"self-signed, itself trusted", selfSigned, selfSigned, "127.0.0.1", X509_V_OK},
    };
    for (const Case& c : cases) EXPECT_EQ(verify(c.server, c.trusted, c.host), c.expected) << c.what;

    // Every certificate has a key of its own, and the key given with it.
    EXPECT_NE(local.keyPem, named.keyPem);
    // Covers an authority, a self-signed and a signed certificate, checking that the public key in
    // each matches the private key delivered beside it.
    for (const TestCertificate* made : {&authority, &selfSigned, &local}) {
        CertPtr cert = readPem(made->certificatePem);
        BIO* bio = BIO_new_mem_buf(made->keyPem.data(), static_cast<int>(made->keyPem.size()));
        EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(X509_check_private_key(cert.get(), key), 1);
        EVP_PKEY_free(key);
    }
    // X509_check_ca gives 1 only for a certificate whose basic constraints mark it as a CA. Other
    // non-zero values stand for weaker evidence, so the comparison is with exactly 1.
    EXPECT_EQ(X509_check_ca(readPem(authority.certificatePem).get()), 1);
    EXPECT_EQ(X509_check_ca(readPem(local.certificatePem).get()), 0);
}

// A TLS client of OpenSSL's that trusts one certificate and checks the address 127.0.0.1.
struct ClientResult {
    bool handshake = false;
    // Stays -1 when the client never got as far as a TLS handshake, which keeps a socket failure
    // apart from X509_V_OK, which is 0.
    long verifyResult = -1;
    std::string answer;
};

// Makes one connection, sends the request and collects the raw answer, status line and headers
// included. Failures are reported through the result's fields, not by failing the test here.
ClientResult fetchOverTls(int port, const TestCertificate& trusted, const std::string& request) {
    ClientResult result;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return result;
    // Bounds each blocking receive or send to five seconds, so a silent server ends the call
    // instead of hanging the test.
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return result;
    }
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    CertPtr anchor = readPem(trusted.certificatePem);
    X509_STORE_add_cert(SSL_CTX_get_cert_store(context), anchor.get());
    // With peer verification on, a certificate that fails the check aborts the handshake; without
    // it, SSL_connect could succeed despite the bad result.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL* ssl = SSL_new(context);
    // The address check becomes part of chain verification, so a mismatch also makes SSL_connect
    // fail.
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), "127.0.0.1");
    // The SSL object does not take ownership of the descriptor, which is why it is closed
    // separately after SSL_free.
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) == 1) {
        result.handshake = true;
        result.verifyResult = SSL_get_verify_result(ssl);
        if (SSL_write(ssl, request.data(), static_cast<int>(request.size())) == static_cast<int>(request.size())) {
            char buffer[4096];
            for (;;) {
                const int n = SSL_read(ssl, buffer, sizeof buffer);
                // A close by the server, a timeout and an error all end the loop alike, and
                // whatever arrived before is kept in the answer.
                if (n <= 0) break;
                result.answer.append(buffer, static_cast<size_t>(n));
            }
        }
    } else {
        // The reason for a refusal survives the failed handshake. It can also be X509_V_OK when
        // the handshake broke for another cause, so callers must look at the handshake flag as
        // well.
        result.verifyResult = SSL_get_verify_result(ssl);
    }
    SSL_free(ssl);
    SSL_CTX_free(context);
    ::close(fd);
    ERR_clear_error();
    return result;
}

TEST(TestHttpServerTls, AnswersAClientThatTrustsItsAuthority) {
    const TestCertificate authority = makeTestAuthority("Torvek test authority");
    // Atomic because the handler runs on the server's thread while the test reads the count.
    // Declared before the server, it is destroyed after it, so the handler's reference stays
    // valid.
    std::atomic<int> handled{0};
    TestHttpServer server(
        [&](const HttpRequest& r) {
            ++handled;
            return HttpResponse{200, {{"Content-Type", "text/plain"}}, "secret map of " + r.target};
        },
        makeSignedCertificate(authority, {"127.0.0.1"}));
    EXPECT_TRUE(server.secure());
    EXPECT_EQ(server.origin(), "https://127.0.0.1:" + std::to_string(server.port()));

    const ClientResult result = fetchOverTls(server.port(), authority, "GET /tiles/1?x=2 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Probe: yes\r\n\r\n");
    ASSERT_TRUE(result.handshake);
    EXPECT_EQ(result.verifyResult, X509_V_OK);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(result.answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << result.answer;
    // Including the blank line pins down the whole body: for this target it is "secret map of
    // /tiles/1?x=2" with nothing before or after it.
    EXPECT_TRUE(result.answer.ends_with("\r\n\r\nsecret map of /tiles/1?x=2")) << result.answer;
    EXPECT_EQ(handled, 1);
    // Must be fatal, because the next line indexes the first request.
    ASSERT_EQ(server.requestCount(), 1u);
    const HttpRequest request = server.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/tiles/1?x=2");
    // Asked in lower case although sent as "X-Probe", so this also checks that header lookup
    // ignores case.
    EXPECT_EQ(request.value("x-probe"), std::optional<std::string>("yes"));
    EXPECT_EQ(server.failedHandshakes(), 0u);
}

// Uses one server for a refusing client and then an accepting one, showing that a failed handshake
// neither counts as a request nor ends the accept loop.
TEST(TestHttpServerTls, ARefusedHandshakeReachesNoHandlerAndTheServerGoesOn) {
    const TestCertificate selfSigned = makeSelfSignedCertificate({"127.0.0.1"});
    const TestCertificate authority = makeTestAuthority("Torvek test authority");
    std::atomic<int> handled{0};
    TestHttpServer server(
        [&](const HttpRequest&) {
            ++handled;
            return HttpResponse{200, {}, "served"};
        },
        selfSigned);

    // A client that trusts only the authority refuses the self-signed certificate.
    const ClientResult refused = fetchOverTls(server.port(), authority, "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_FALSE(refused.handshake);
    EXPECT_EQ(refused.verifyResult, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT);
    // The server notes the broken handshake within its bound, without a request.
    for (int i = 0; i < 250 && server.failedHandshakes() == 0; ++i) std::this_thread::sleep_for(20ms);
    // The client can return before the server's thread has counted the failure, hence the polling
    // above, which gives up after 250 × 20 ms = 5 s.
    EXPECT_EQ(server.failedHandshakes(), 1u);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(handled, 0);

    // A client that trusts the certificate itself is served by the same server.
    const ClientResult served = fetchOverTls(server.port(), selfSigned, "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(served.handshake);
    EXPECT_TRUE(served.answer.ends_with("served")) << served.answer;
    // Still 1 after two connections, so only the second reached the handler.
    EXPECT_EQ(handled, 1);
}

TEST(TestHttpServerTls, AKeyThatIsNotTheCertificatesIsRefused) {
    const TestCertificate one = makeSelfSignedCertificate({"127.0.0.1"});
    const TestCertificate two = makeSelfSignedCertificate({"127.0.0.1"});
    const auto handler = [](const HttpRequest&) { return HttpResponse{}; };
    // Both texts are valid PEM by themselves; only the pairing is wrong, so the constructor has to
    // compare key and certificate to throw.
    EXPECT_THROW(TestHttpServer(handler, TestCertificate{one.certificatePem, two.keyPem}), std::runtime_error);
    EXPECT_THROW(TestHttpServer(handler, TestCertificate{"not a certificate", one.keyPem}), std::runtime_error);
}

}  // namespace
