// Against a real server nobody here wrote: Debian's nginx on loopback ports.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "network/http_boost_asio.h"
#include "network/support/test_http_results.h"
#include "network/support/test_certificates.h"
#include "network/support/test_nginx.h"
#include "network/support/test_process.h"
#include "support/test_support.h"

using zlt::network::HTTP_boost_asio;
using zlt::network::HTTP_method_type;
using zlt::test::Test_result;

namespace {

// The same seed gives the same bytes in every run, as the standard fixes the output of mt19937.
// The cast keeps the low 8 bits, so zero bytes and line ends can occur anywhere in the data.
std::string random_bytes(size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(generator());
    return bytes;
}

// The members depend on their order of declaration: root and certificates are built from dir. The
// service comes last and is therefore destroyed before the nginx it talked to.
class Nginx : public ::testing::Test {
protected:
    // Certificates and files come first, since nginx is given their paths when it starts; the
    // service is started last, with the CA already in place.
    void SetUp() override {
        ASSERT_TRUE(certificates.ok) << zlt::test::read_file("certs/openssl.log");
        certificates.trust();
        zlt::test::write_file(root + "/small.txt", "hello from nginx\n");
        zlt::test::write_file(root + "/big.bin", big);
        zlt::test::write_file(root + "/empty.txt", "");
        nginx = std::make_unique<zlt::test::Test_nginx>(dir + "/nginx", root, certificates.leaf,
                                                        certificates.leaf_key);
        ASSERT_TRUE(nginx->started()) << zlt::test::read_file(dir + "/nginx/nginx.out");
        ASSERT_TRUE(service.init());
    }

    // Every request carries the parameter q=1, so the static files are also asked for with a
    // query. The limit is 60 seconds, twice the default of pump.
    Test_result fetch(const std::string& url, HTTP_method_type::Enum method = HTTP_method_type::GET) {
        Test_result result;
        service.request(url, method, {{"q", "1"}}, zlt::test::record(result));
        EXPECT_TRUE(zlt::test::pump(service, [&] { return result.calls > 0; }, 60000)) << url;
        return result;
    }

    std::string dir = zlt::test::work_dir();
    std::string root = dir + "/www";
    // 5 << 20 is 5242880 bytes, far more than a single read is likely to bring.
    std::string big = random_bytes(5u << 20, 7);
    zlt::test::Test_certificates certificates{dir + "/certs"};
    std::unique_ptr<zlt::test::Test_nginx> nginx;
    HTTP_boost_asio service;
};

}  // namespace

TEST_F(Nginx, files_arrive_byte_exact_over_both_schemes) {
    for (bool tls : {false, true}) {
        auto url = [&](const std::string& path) { return tls ? nginx->https_url(path) : nginx->http_url(path); };
        Test_result small = fetch(url("/small.txt"));
        EXPECT_EQ(small.ok, 1) << tls;
        EXPECT_EQ(small.status, 200u);
        EXPECT_EQ(small.body, "hello from nginx\n");
        // The text has 16 visible characters and spaces plus the newline, which makes 17.
        EXPECT_EQ(small.headers.at("Content-Length"), "17");

        Test_result large = fetch(url("/big.bin"));
        EXPECT_EQ(large.ok, 1) << tls;
        EXPECT_EQ(large.body.size(), big.size());
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
        EXPECT_TRUE(large.body == big) << tls;

        Test_result empty = fetch(url("/empty.txt"));
        EXPECT_EQ(empty.ok, 1) << tls;
        EXPECT_EQ(empty.body, "");

        Test_result missing = fetch(url("/missing.txt"));
        // ok tells whether a complete response came, not whether the server liked the request: a
        // 404 still counts as 1.
        EXPECT_EQ(missing.ok, 1) << tls;
        EXPECT_EQ(missing.status, 404u);
    }
    // Covers all eight fetches at once: none of them, the 404 included, may leave an error in the
    // log.
    EXPECT_EQ(zlt::test::log_text().find("HTTP Error"), std::string::npos)
        << zlt::test::log_text();
}

TEST_F(Nginx, a_post_carries_its_length) {
    // A static file refuses POST with 405; an HTTP/1.1 POST without a length would get 411.
    for (bool tls : {false, true}) {
        // The parameter q=1 becomes the form body here, so there is a length to announce.
        Test_result result = fetch(tls ? nginx->https_url("/small.txt") : nginx->http_url("/small.txt"),
                                   HTTP_method_type::POST);
        EXPECT_EQ(result.ok, 1) << tls;
        EXPECT_EQ(result.status, 405u) << tls;
    }
}
