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
};

}  // namespace zlt::network
