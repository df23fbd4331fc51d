/*
 * Builds X.509 certificates with OpenSSL in memory and returns them, with their keys, as PEM text.
 * Each public maker creates a key, passes it with an extension list to makeCertificate and
 * converts both results to PEM; for a signed certificate the authority's PEM is first parsed back
 * into OpenSSL objects. Keys, certificates and BIOs sit in owning pointers, so a throw from fail
 * releases them. Nothing is shared between calls but OpenSSL's per-thread error queue, which fail
 * empties.
 */
#include "testing/http/test_certificates.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace torvek_testing {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

[[noreturn]] void fail(const std::string& what) {
    char detail[256] = "";
    // Takes the earliest queued error, the one nearest the cause. With an empty queue detail stays
    // empty and the message ends after `what`.
    if (const unsigned long code = ERR_get_error()) ERR_error_string_n(code, detail, sizeof detail);
    // Entries left behind would show up in the message of a later, unrelated failure.
    ERR_clear_error();
    throw std::runtime_error("test certificate: " + what + (detail[0] ? std::string(": ") + detail : ""));
}

KeyPtr newKey() {
    KeyPtr key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    if (!key) fail("no key");
    return key;
}

bool isAddress(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// The writer is a plain function pointer, so the lambdas passed in must capture nothing; the
// object travels through void* and each lambda casts it back to its own type.
std::string pemOf(int (*write)(BIO*, void*), void* object) {
    BioPtr bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || !write(bio.get(), object)) fail("cannot write PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The BIO owns the bytes behind data, so they are copied out before it is freed on return.
    return std::string(data, static_cast<size_t>(size));
}

std::string certificatePem(X509* cert) {
    return pemOf([](BIO* b, void* o) { return PEM_write_bio_X509(b, static_cast<X509*>(o)); }, cert);
}

std::string keyPem(EVP_PKEY* key) {
    return pemOf(
        [](BIO* b, void* o) {
            // With no cipher and no passphrase callback the key is written unencrypted, which lets
            // readKey load it without a password.
            return PEM_write_bio_PrivateKey(b, static_cast<EVP_PKEY*>(o), nullptr, nullptr, 0, nullptr, nullptr);
        },
        key);
}

// Reads the first certificate of the text only. The BIO is a view of pem's own bytes, not a copy.
CertPtr readCertificate(const std::string& pem) {
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    CertPtr cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr, &X509_free);
    if (!cert) fail("unreadable authority certificate");
    return cert;
}

KeyPtr readKey(const std::string& pem) {
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    KeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    if (!key) fail("unreadable authority key");
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Values such as "hash" and "keyid:always" are computed from the subject and issuer
    // certificates given here, so cert must already have its public key.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension) fail("bad extension " + value);
    // X509_add_ext stores a copy, appended at -1, so the local extension is freed whether or not
    // adding worked.
    const int added = X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
    if (!added) fail("cannot add extension " + value);
}

// A certificate for the key, signed by the issuer (itself when there is none).
CertPtr makeCertificate(const std::string& commonName, EVP_PKEY* key, std::chrono::seconds validFrom,
                        std::chrono::seconds validUntil, X509* issuer, EVP_PKEY* issuerKey,
                        const std::vector<std::pair<int, std::string>>& extensions) {
    CertPtr cert(X509_new(), &X509_free);
    // The version field counts from zero: 2 means X.509 v3, the version that may carry extensions.
    if (!cert || !X509_set_version(cert.get(), 2)) fail("no certificate");

    // A random positive serial, so that no two certificates of a run are mistaken for each other.
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) fail("no random serial");
    // Clearing the top bit keeps the number positive, and setting the lowest bit of this leading
    // byte keeps it from being zero, so the serial always takes 16 bytes: 0x80 becomes 0x01, 0xFF
    // becomes 0x7F.
    serial[0] &= 0x7F;
    serial[0] |= 0x01;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool serialSet = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    if (!serialSet) fail("cannot set the serial");

    // Both times are offsets in seconds from now: -3600 starts the validity an hour ago, and a
    // negative validUntil gives a certificate that has already expired.
    if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), static_cast<long>(validFrom.count())) ||
        !X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(validUntil.count())))
        fail("cannot set the validity");
    if (!X509_set_pubkey(cert.get(), key)) fail("cannot set the key");

    // This name belongs to the certificate and is filled in place, so it is not freed here.
    X509_NAME* name = X509_get_subject_name(cert.get());
    const auto* organisation = reinterpret_cast<const unsigned char*>("Torvek tests");
    const auto* common = reinterpret_cast<const unsigned char*>(commonName.c_str());
    if (!X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, organisation, -1, -1, 0) ||
        !X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, common, -1, -1, 0))
        fail("cannot name the certificate");
    // A self-signed certificate copies its own subject as issuer, so the subject entries must be
    // complete by now.
    if (!X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name))
        fail("cannot name the issuer");

    for (const auto& [nid, value] : extensions) addExtension(cert.get(), issuer ? issuer : cert.get(), nid, value);
    // Signing comes last because the signature covers every field and extension set above.
    if (!X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256())) fail("cannot sign");
    return cert;
}

std::vector<std::pair<int, std::string>> serverExtensions(const CertificateRequest& request, bool signedByAuthority) {
    std::vector<std::pair<int, std::string>> extensions = {
        {NID_basic_constraints, "critical,CA:FALSE"},
        {NID_ext_key_usage, "serverAuth"},
        {NID_subject_alt_name, (isAddress(request.host) ? "IP:" : "DNS:") + request.host},
        {NID_subject_key_identifier, "hash"},
    };
    if (signedByAuthority) {
        extensions.emplace_back(NID_key_usage, "critical,digitalSignature");
        // Copies the issuer's subject key identifier and fails when it has none; makeTestAuthority
        // therefore adds one.
        extensions.emplace_back(NID_authority_key_identifier, "keyid:always");
    }
    return extensions;
}

}  // namespace

TestCertificate makeSelfSignedCertificate(const CertificateRequest& request) {
    KeyPtr key = newKey();
    CertPtr cert = makeCertificate(request.host, key.get(), request.validFrom, request.validUntil, nullptr, nullptr,
                                   serverExtensions(request, false));
    return {certificatePem(cert.get()), keyPem(key.get())};
}

TestCertificate makeTestAuthority(const std::string& name, std::chrono::seconds validFrom,
                                  std::chrono::seconds validUntil) {
    KeyPtr key = newKey();
    CertPtr cert = makeCertificate(name, key.get(), validFrom, validUntil, nullptr, nullptr,
                                   {{NID_basic_constraints, "critical,CA:TRUE"},
                                    {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                    {NID_subject_key_identifier, "hash"}});
    return {certificatePem(cert.get()), keyPem(key.get())};
}

// The issuer name comes from the authority's certificate and the signature from its key, so both
// parts of the pair are needed.
TestCertificate makeSignedCertificate(const TestCertificate& authority, const CertificateRequest& request) {
    CertPtr issuer = readCertificate(authority.certificatePem);
    KeyPtr issuerKey = readKey(authority.keyPem);
    KeyPtr key = newKey();
    CertPtr cert = makeCertificate(request.host, key.get(), request.validFrom, request.validUntil, issuer.get(),
                                   issuerKey.get(), serverExtensions(request, true));
    return {certificatePem(cert.get()), keyPem(key.get())};
}

void writePemFile(const std::filesystem::path& path, const std::string& pem) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("test certificate: cannot create " + path.string());
    size_t done = 0;
    while (done < pem.size()) {
        // A write may take only part of the text, so the loop goes on from the first byte not yet
        // written.
        const ssize_t n = ::write(fd, pem.data() + done, pem.size() - done);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("test certificate: cannot write " + path.string());
        }
        done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only on close, so its result counts too.
    if (::close(fd) != 0) throw std::runtime_error("test certificate: cannot write " + path.string());
}

}  // namespace torvek_testing
