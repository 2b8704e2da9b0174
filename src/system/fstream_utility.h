#pragma once
#include <cstdint>
#include <fstream>
#include <istream>
#include <memory>
#include <string>

namespace zlt::system {

class FStream_utility {
public:
    // The stream's size in bytes (its end position); the read position is
    // kept. -1 when the stream is already failed or cannot seek, so a
    // failed size query is never taken for a length.
    static int64_t get_file_size(std::istream& stream);
    // Reads the whole of a freshly opened stream; `out` gets its bytes up to
    // the first zero byte. False, with `out` untouched, when the size cannot
    // be taken or fewer bytes arrive than the size promised.
    static bool read_text(std::istream& stream, std::string& out);
    // Reads a stream from where it stands up to its first zero byte, its end
    // or `max_bytes`, whichever comes first, in pieces: a file of any size
    // costs no more than what is returned. False, with `out` untouched, when
    // the stream fails before its end.
    static bool read_text_up_to(std::istream& stream, uint64_t max_bytes, std::string& out);
    // Opens a file for binary reading; null when it cannot be opened or is a
    // directory (which would open and report an absurd size).
    static std::unique_ptr<std::ifstream> open_input(const std::string& path);
};

}  // namespace zlt::system
