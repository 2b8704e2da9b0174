#pragma once
#include <boost/function.hpp>
#include <map>
#include <string>
#include <vector>

namespace zlt::network {

using HTTP_header_map = std::map<std::string, std::string>;
using HTTP_param_map = std::map<std::string, std::string>;

// ok (1 only when the response was read to its end), status (0 when no
// status line was parsed), header fields as received, body bytes.
using HTTP_result_callback =
    boost::function<void(int, unsigned int, const HTTP_header_map&, const std::vector<unsigned char>&)>;
// How a client hands its result to the service: the same values, and the
// header map and body may be taken over rather than copied.
using HTTP_completion = boost::function<void(int, unsigned int, HTTP_header_map&, std::vector<unsigned char>&)>;

}  // namespace zlt::network
