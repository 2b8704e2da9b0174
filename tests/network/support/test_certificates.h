#pragma once
// Certificates made with the openssl command at test time.
#include <string>

namespace zlt::test {

// A test CA and leaves signed by it or not, as PEM files in dir.
struct Test_certificates {
    std::string dir;
    std::string ca;            // the CA certificate
    std::string leaf, leaf_key;      // 127.0.0.1, signed by the CA
    std::string other, other_key;    // other.example only, signed by the CA
    std::string self, self_key;      // 127.0.0.1, signed by itself
    bool ok = false;

    explicit Test_certificates(const std::string& dir);
    // Makes the CA the trust store of every later TLS request of this process.
    void trust() const;
};

}  // namespace zlt::test
