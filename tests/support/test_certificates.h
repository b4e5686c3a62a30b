// A certificate authority and server certificates made with the openssl
// command for one test: a certificate for 127.0.0.1 and localhost, one for
// another host name, and a self-signed one nobody trusts.
#pragma once

#include <filesystem>

#include "temp_dir.h"

namespace kestrove::testing {

struct CertificatePair {
    std::filesystem::path certificate;
    std::filesystem::path key;
};

class TestCertificates {
public:
    TestCertificates();

    // The CA's certificate, to hand to the client through SSL_CERT_FILE or CURL_CA_BUNDLE.
    const std::filesystem::path& ca_file() const { return ca_file_; }
    const CertificatePair& loopback() const { return loopback_; }
    const CertificatePair& wrong_host() const { return wrong_host_; }
    const CertificatePair& self_signed() const { return self_signed_; }

private:
    TempDir dir_;
    std::filesystem::path ca_file_;
    CertificatePair loopback_;
    CertificatePair wrong_host_;
    CertificatePair self_signed_;
};

}  // namespace kestrove::testing
