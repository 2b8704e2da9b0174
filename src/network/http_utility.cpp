/*
 * Text helpers for HTTP that keep no state between calls: they percent-encode parameters, split
 * URLs and header text, and tell how a body is framed. Encoding runs through append_encoded, with
 * encoded_size measuring beforehand so that the output is allocated once. parse_header stores
 * names in the case they came in, so the framing questions look them up through find_header, which
 * ignores case.
 */
#include "network/http_utility.h"

#include <strings.h>

#include <climits>
#include <cstdlib>

namespace zlt::network {

namespace {

// Only ASCII letters and digits pass, whatever the locale; '-', '.' and '_' are encoded too.
bool passes(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

size_t encoded_size(const std::string& text) {
    size_t size = 0;
    for (char c : text) size += passes(static_cast<unsigned char>(c)) ? 1 : 3;
    return size;
}

void append_encoded(std::string& out, const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    for (char byte : text) {
        // Unsigned, so that a byte from 0x80 up cannot give a negative index. '/' is 0x2F and
        // becomes "%2F" from digits[2] and digits[15].
        const unsigned char c = static_cast<unsigned char>(byte);
        if (passes(c)) {
            out += byte;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
}

}  // namespace

std::string HTTP_utility::encimpl(char byte) {
    std::string out;
    append_encoded(out, std::string(1, byte));
    return out;
}

std::string HTTP_utility::uri_encode(const std::string& text) {
    std::string out;
    out.reserve(encoded_size(text));
    append_encoded(out, text);
    return out;
}

std::string HTTP_utility::join_params(const std::map<std::string, std::string>& params) {
    size_t size = 0;
    // The 2 stands for '=' and '&', one byte more than needed as the first pair has no '&'. For
    // a=1 and b="x y" it reserves 4 + 8 = 12, and "a=1&b=x%20y" takes 11.
    for (const auto& param : params) size += encoded_size(param.first) + encoded_size(param.second) + 2;
    std::string out;
    out.reserve(size);
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (it != params.begin()) out += '&';
        append_encoded(out, it->first);
        out += '=';
        append_encoded(out, it->second);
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
        // Only the first colon splits: "Host: a:80" gives "Host" and, with the leading blank
        // removed, "a:80".
        std::string key = colon == std::string::npos ? line : line.substr(0, colon);
        std::string value = colon == std::string::npos ? line : line.substr(colon + 1);
        key.erase(0, key.find_first_not_of(' ') == std::string::npos ? key.size() : key.find_first_not_of(' '));
        // One blank before the colon is tolerated; anything more stays part of the name.
        if (!key.empty() && key.find(' ') == key.size() - 1) key.pop_back();
        value.erase(0, value.find_first_not_of(' ') == std::string::npos ? value.size()
                                                                          : value.find_first_not_of(' '));
        // A repeated name overwrites the earlier value, but names that differ in case stay
        // separate entries.
        headers[key] = value;
    }
}

bool HTTP_utility::decomposit_url(const std::string& url, std::string& host, std::string& port,
                                  std::string& path) {
    // The scheme counts only at the start, and a port only before the path:
    // "http://" or a colon inside a query must not move the request to
    // another host or port.
    size_t start = 0;
    if (url.compare(0, 7, "http://") == 0) {
        start = 7;
    } else if (url.compare(0, 8, "https://") == 0) {
        start = 8;
    } else {
        host.clear();
        path.clear();
        return false;
    }
    size_t slash = url.find('/', start);
    std::string authority = url.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    path = slash == std::string::npos ? std::string() : url.substr(slash);
    size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string::npos) port = authority.substr(colon + 1);
    return true;
}

// The pointer leads into the map and holds only as long as that entry does.
const std::string* HTTP_utility::find_header(const std::map<std::string, std::string>& headers, const char* name) {
    for (auto& entry : headers)
        if (strcasecmp(entry.first.c_str(), name) == 0) return &entry.second;
    return nullptr;
}

long long HTTP_utility::content_length(const std::map<std::string, std::string>& headers) {
    const std::string* length = find_header(headers, "content-length");
    if (length == nullptr) return -1;
    const char* text = length->c_str();
    while (*text == ' ' || *text == '\t') ++text;
    // strtoull would accept a minus sign and wrap the number round, so the first character must be
    // a digit.
    if (*text < '0' || *text > '9') return -1;
    unsigned long long value = std::strtoull(text, nullptr, 10);
    // A length too large for the type is capped, so it cannot turn negative and read as absent.
    return value > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(value);
}

bool HTTP_utility::is_chunked(const std::map<std::string, std::string>& headers) {
    const std::string* coding = find_header(headers, "transfer-encoding");
    return coding != nullptr && strcasecmp(coding->c_str(), "chunked") == 0;
}

bool HTTP_utility::is_body_framed(const std::map<std::string, std::string>& headers) {
    // A length of 0 still frames the body; only -1 means there is none.
    return is_chunked(headers) || content_length(headers) >= 0;
}

}  // namespace zlt::network
