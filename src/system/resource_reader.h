#pragma once
#include <string>
#include <vector>

#include "system/reader_stream.h"

namespace zlt::system {

// Packaged resources: a name is looked up below "./resources/" first, then
// unchanged. Safe on any thread; each holder is one thread's.
class Resource_reader {
public:
    struct Resource_reader_interface {};
    using Reader = Reader_stream<Resource_reader_interface>;

    std::vector<std::string> prefixes;

    Resource_reader();

    // The first candidate's content up to its first zero byte; "" when none opens.
    std::string read_string(const std::string& name) const;
    // Opens the first candidate that opens; the holder keeps what it had otherwise.
    bool get_reader_stream(const std::string& name, Reader& holder) const;

    bool read_string_impl(const std::string& path, std::string& out) const;
    bool get_reader_stream_impl(const std::string& path, Reader& holder) const;
};

}  // namespace zlt::system
