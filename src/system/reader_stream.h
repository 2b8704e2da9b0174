#pragma once
#include <fstream>

namespace zlt::system {

// Owns one opened input file stream; the tag tells local files from
// resources. Users read from `stream` directly.
template <class Interface>
class Reader_stream {
public:
    std::ifstream* stream = nullptr;

    Reader_stream() = default;
    Reader_stream(const Reader_stream&) = delete;
    Reader_stream& operator=(const Reader_stream&) = delete;
    virtual ~Reader_stream() { replace(nullptr); }

    // Closes and drops the stream held so far, then holds `opened`.
    void replace(std::ifstream* opened) {
        if (stream != nullptr) {
            stream->close();
            delete stream;
        }
        stream = opened;
    }
};

}  // namespace zlt::system
