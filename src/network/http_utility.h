#pragma once
#include <map>
#include <string>

namespace zlt::network {

// Stateless byte-string helpers shared by both clients and the allow-list check.
class HTTP_utility {
public:
    // Letters and digits pass, every other byte becomes %XX (upper case).
    static std::string uri_encode(const std::string& text);
    static std::string encimpl(char byte);
    // key=value pairs, encoded, in map order, joined by "&". Built in one
    // buffer of its final size: no freed copy keeps a password or token.
    static std::string join_params(const std::map<std::string, std::string>& params);
    // Adds the "\r"-terminated lines of text to headers; the last equal key wins.
    static void parse_header(const std::string& text, std::map<std::string, std::string>& headers);
    // Splits after the first "http://" (else "https://"); port is written only
    // when the URL names one. False, with host and path empty, when the URL
    // has neither scheme.
    static bool decomposit_url(const std::string& url, std::string& host, std::string& port, std::string& path);

    // The value of the header field named `name` in any letter case, or null.
    static const std::string* find_header(const std::map<std::string, std::string>& headers, const char* name);
    // The Content-Length, or -1 when none is given or it is malformed.
    static long long content_length(const std::map<std::string, std::string>& headers);
    // Transfer-Encoding: chunked, in any letter case.
    static bool is_chunked(const std::map<std::string, std::string>& headers);
    // Whether the answer tells where its body ends (a Content-Length or the
    // chunked coding), so that the client can tell a cut body from a whole
    // one; otherwise only the closing connection ended it.
    static bool is_body_framed(const std::map<std::string, std::string>& headers);
};

}  // namespace zlt::network
