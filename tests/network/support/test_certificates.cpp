/*
 * Runs openssl to make a CA and three server certificates: one good, one for the wrong host and
 * one that the CA did not sign. Each step needs the files of the one before, so ok is chained and
 * the first failure skips the rest. The trust store changes only when trust is called.
 */
#include "network/support/test_certificates.h"

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "network/support/test_process.h"
#include "support/test_support.h"

namespace zlt::test {

Test_certificates::Test_certificates(const std::string& dir) : dir(dir) {
    ::mkdir(dir.c_str(), 0755);
    std::string log = dir + "/openssl.log";
    ca = dir + "/ca.pem";
    leaf = dir + "/leaf.pem";
    leaf_key = dir + "/leaf.key";
    other = dir + "/other.pem";
    other_key = dir + "/other.key";
    self = dir + "/self.pem";
    self_key = dir + "/self.key";
    std::string ca_key = dir + "/ca.key";
    // P-256 keys are quick to generate, and -nodes leaves them without a passphrase, so a server
    // can load them without a prompt.
    std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // Takes its first list by value, so ec stays unchanged for the next command.
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    ok = run_program(with(with({"openssl", "req", "-x509"}, ec),
                          {"-keyout", ca_key, "-out", ca, "-days", "2", "-subj", "/CN=Zolta Test CA", "-addext",
                           "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}),
                     log);
    // Makes a key and a signing request, then lets the CA sign it. The extensions go through a
    // file because they are added at signing, by -extfile; the subject is just "leaf", so the host
    // check rests on subjectAltName.
    auto signed_leaf = [&](const std::string& cert, const std::string& key, const std::string& names) {
        std::string csr = cert + ".csr";
        std::string extensions = cert + ".ext";
        write_file(extensions, "subjectAltName=" + names +
                                   "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        return run_program(with(with({"openssl", "req"}, ec), {"-keyout", key, "-out", csr, "-subj", "/CN=leaf"}),
                           log) &&
               run_program({"openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
                            "-out", cert, "-days", "2", "-extfile", extensions},
                           log);
    };
    ok = ok && signed_leaf(leaf, leaf_key, "IP:127.0.0.1,DNS:localhost");
    ok = ok && signed_leaf(other, other_key, "DNS:other.example");
    // The reverse case: the address is right, but the issuer is unknown.
    ok = ok && run_program(with(with({"openssl", "req", "-x509"}, ec),
                                {"-keyout", self_key, "-out", self, "-days", "2", "-subj", "/CN=127.0.0.1",
                                 "-addext", "subjectAltName=IP:127.0.0.1"}),
                           log);
}

// Values already set are overwritten. OpenSSL looks at these variables when the default verify
// paths are loaded, so this has to come before that.
void Test_certificates::trust() const {
    ::setenv("SSL_CERT_FILE", ca.c_str(), 1);
    // No directory of system certificates: only the test CA counts.
    ::setenv("SSL_CERT_DIR", (dir + "/no-such-dir").c_str(), 1);
}

}  // namespace zlt::test
