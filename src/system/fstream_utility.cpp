/*
 * Measures and reads streams as text that ends at the first zero byte. read_text trusts
 * get_file_size and allocates the whole length at once, while read_text_up_to asks for no size and
 * grows piece by piece. Both build the result aside and move it to the caller's string only on
 * success.
 */
#include "system/fstream_utility.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace zlt::system {

int64_t FStream_utility::get_file_size(std::istream& stream) {
    if (stream.fail()) return -1;
    // A stream read to its end is still sound; only its eof flag would make
    // tellg refuse.
    stream.clear();
    const std::istream::pos_type here = stream.tellg();
    if (here == std::istream::pos_type(-1)) return -1;
    stream.seekg(0, std::ios::end);
    // A failed seek is remembered as -1 rather than returned at once, so that the flags are
    // cleared and the old position restored first.
    const std::istream::pos_type end = stream.fail() ? std::istream::pos_type(-1) : stream.tellg();
    stream.clear();
    stream.seekg(here);
    if (end == std::istream::pos_type(-1)) return -1;
    return static_cast<int64_t>(end);
}

bool FStream_utility::read_text(std::istream& stream, std::string& out) {
    const int64_t size = get_file_size(stream);
    if (size < 0) return false;
    std::string buffer(static_cast<size_t>(size), '\0');
    stream.read(buffer.data(), static_cast<std::streamsize>(size));
    // The size counts from the stream's start, so a 10-byte stream standing at 4 delivers 6 bytes
    // and is refused.
    if (stream.gcount() != static_cast<std::streamsize>(size)) return false;
    const size_t zero = buffer.find('\0');
    if (zero != std::string::npos) buffer.resize(zero);
    out = std::move(buffer);
    return true;
}

bool FStream_utility::read_text_up_to(std::istream& stream, uint64_t max_bytes, std::string& out) {
    if (stream.fail()) return false;
    const size_t piece = 64 * 1024;
    std::string text;
    std::string buffer(piece, '\0');
    while (text.size() < max_bytes) {
        // With max_bytes 100000 the first piece is 65536 bytes and the second 34464.
        const uint64_t wanted = std::min<uint64_t>(piece, max_bytes - text.size());
        stream.read(buffer.data(), static_cast<std::streamsize>(wanted));
        const size_t got = static_cast<size_t>(stream.gcount());
        const char* zero = static_cast<const char*>(std::memchr(buffer.data(), '\0', got));
        text.append(buffer.data(), zero != nullptr ? static_cast<size_t>(zero - buffer.data()) : got);
        if (zero != nullptr) break;
        if (got < wanted) {
            // A short read at the end sets failbit along with eofbit, so fail() cannot tell an end
            // from an error; badbit or a missing eofbit can.
            if (stream.bad() || !stream.eof()) return false;
            break;
        }
    }
    out = std::move(text);
    return true;
}

std::unique_ptr<std::ifstream> FStream_utility::open_input(const std::string& path) {
    std::error_code ignored;
    // A path that cannot be examined counts as no directory here, and the open below decides.
    if (std::filesystem::is_directory(path, ignored)) return nullptr;
    auto stream = std::make_unique<std::ifstream>(path, std::ios::in | std::ios::binary);
    if (!stream->is_open()) return nullptr;
    return stream;
}

}  // namespace zlt::system
