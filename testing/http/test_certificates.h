#pragma once
// Certificates for tests that speak TLS, made at run time so that no key is ever kept in the
// repository: a self-signed server certificate, a test authority, and server certificates that
// authority signs. Each call makes a new key (P-256), so two certificates never share one.
// Failures throw std::runtime_error.
#include <chrono>
#include <filesystem>
#include <string>

namespace torvek_testing {

// A certificate and its private key, both in PEM.
struct TestCertificate {
    std::string certificatePem;
    std::string keyPem;
};

// What a server certificate is for and how long it holds, counted from now.
struct CertificateRequest {
    // An IP address ("127.0.0.1") or a host name ("maps.test"); it becomes the certificate's
    // subject alternative name and its common name.
    std::string host = "127.0.0.1";
    std::chrono::seconds validFrom{-3600};
    std::chrono::seconds validUntil{24 * 3600};
};

// A server certificate signed by its own key, not by an authority.
TestCertificate makeSelfSignedCertificate(const CertificateRequest& request);
// An authority that may sign server certificates.
TestCertificate makeTestAuthority(const std::string& name, std::chrono::seconds validFrom = std::chrono::hours(-1),
                                  std::chrono::seconds validUntil = std::chrono::hours(24 * 7));
// A server certificate the authority signs.
TestCertificate makeSignedCertificate(const TestCertificate& authority, const CertificateRequest& request);

// Writes a PEM text to a file that only its owner may read; throws when it cannot.
void writePemFile(const std::filesystem::path& path, const std::string& pem);

}  // namespace torvek_testing
