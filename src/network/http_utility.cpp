#include "network/http_utility.h"

namespace zlt::network {

std::string HTTP_utility::encimpl(char byte) {
    unsigned char c = static_cast<unsigned char>(byte);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return std::string(1, byte);
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "%";
    out += digits[c >> 4];
    out += digits[c & 15];
    return out;
}

std::string HTTP_utility::uri_encode(std::string text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) out += encimpl(c);
    return out;
}

std::string HTTP_utility::join_params(const std::map<std::string, std::string>& params) {
    std::string out;
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (it != params.begin()) out += "&";
        out += uri_encode(it->first);
        out += "=";
        out += uri_encode(it->second);
    }
    return out;
}

void HTTP_utility::parse_header(const std::string& text, std::map<std::string, std::string>& headers) {
    std::string rest = text;
    size_t cr;
    while (!rest.empty() && (cr = rest.find('\r')) != std::string::npos) {
        std::string line = rest.substr(0, cr);
        rest.erase(0, cr + 1);
        size_t colon = line.find(':');
        std::string key = colon == std::string::npos ? line : line.substr(0, colon);
        std::string value = colon == std::string::npos ? line : line.substr(colon + 1);
        key.erase(0, key.find_first_not_of(' ') == std::string::npos ? key.size() : key.find_first_not_of(' '));
        // One blank before the colon is tolerated; anything more stays part of the name.
        if (!key.empty() && key.find(' ') == key.size() - 1) key.pop_back();
        value.erase(0, value.find_first_not_of(' ') == std::string::npos ? value.size()
                                                                          : value.find_first_not_of(' '));
        headers[key] = value;
    }
}

bool HTTP_utility::decomposit_url(const std::string& url, std::string& host, std::string& port,
                                  std::string& path) {
    size_t start = url.find("http://");
    if (start != std::string::npos) {
        start += 7;
    } else {
        start = url.find("https://");
        if (start == std::string::npos) {
            host.clear();
            path.clear();
            return false;
        }
        start += 8;
    }
    std::string rest = url.substr(start);
    size_t colon = rest.find(':');
    size_t slash = rest.find('/');
    if (colon == std::string::npos) {
        host = rest.substr(0, slash);
        path = slash == std::string::npos ? std::string() : rest.substr(slash);
        return true;
    }
    host = rest.substr(0, colon);
    std::string after = rest.substr(colon + 1);
    size_t port_end = after.find('/');
    port = after.substr(0, port_end);
    path = port_end == std::string::npos ? std::string() : after.substr(port_end);
    return true;
}

}  // namespace zlt::network
