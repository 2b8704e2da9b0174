#pragma once
#include <fstream>

namespace zlt::system {

// Owns one opened output file stream; closed (and so flushed) on destruction.
template <class Interface>
class Writer_stream {
public:
    std::ofstream* stream = nullptr;

    Writer_stream() = default;
    Writer_stream(const Writer_stream&) = delete;
    Writer_stream& operator=(const Writer_stream&) = delete;
    virtual ~Writer_stream() { replace(nullptr); }

    // Closes and drops the stream held so far, then holds `opened`.
    void replace(std::ofstream* opened) {
        if (stream != nullptr) {
            stream->close();
            delete stream;
        }
        stream = opened;
    }
};

}  // namespace zlt::system
