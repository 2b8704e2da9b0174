/*
 * Gates the reading, writing and moving of files on a check of the path's text, and logs a refusal
 * before anything on disk is touched. A stream is held by a unique_ptr until it is known to be
 * open and only then goes to the caller's holder, so a failure leaves the holder as it was. The
 * writer and the move first create the parent directories of their target; the reader creates
 * nothing.
 */
#include "system/local_file.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "system/fstream_utility.h"
#include "system/logger.h"
#include "system/logger_utility.h"

namespace zlt::system {

namespace {

// The path goes into the log as text; control bytes could forge lines.
std::string printable(const std::string& path) {
    std::string shown(path);
    // Compared as unsigned: where char is signed, bytes from 0x80 up are negative, and UTF-8 names
    // would turn into question marks.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return shown;
}

bool check_path(const std::string& path, const char* use, int line) {
    if (Local_file::is_path_allowed(path)) return true;
    const std::string text = std::string("Local_file refused the path \"") + printable(path) +
                             "\" for " + use;
    Logger::log(Log_type::Error, Logger_utility::debug_message(text.c_str(), "system/local_file", line));
    return false;
}

// An existing directory is fine; a real failure shows when the file itself
// cannot be opened.
void create_directories(const std::string& path) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
}

}  // namespace

bool Local_file::is_path_allowed(const std::string& path) {
    if (path.empty() || path[0] == '/') return false;
    size_t start = 0;
    // Goes up to and including the size, so that a last component is checked too: "a/.." gives
    // "a", then "..". After a trailing "/" the last component is empty and passes.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

bool Local_file::get_reader_stream(const std::string& path, Reader& holder) {
    if (!check_path(path, "reading", __LINE__)) return false;
    std::unique_ptr<std::ifstream> stream = FStream_utility::open_input(path);
    if (!stream) return false;
    holder.replace(stream.release());
    return true;
}

bool Local_file::get_writer_stream(const std::string& path, Writer& holder) {
    if (!check_path(path, "writing", __LINE__)) return false;
    create_directories(path);
    auto stream = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!stream->is_open()) return false;
    holder.replace(stream.release());
    return true;
}

Local_file::Move_result Local_file::move_file(const std::string& from, const std::string& to) {
    // The first refusal ends the check, so at most one of the two paths is logged.
    if (!check_path(from, "moving", __LINE__) || !check_path(to, "moving", __LINE__)) return Move_result::failed;
    std::error_code error;
    // An error while looking, such as a missing file, also gives false and so counts as no source.
    if (!std::filesystem::is_regular_file(from, error)) return Move_result::no_source;
    create_directories(to);
    std::filesystem::rename(from, to, error);
    return error ? Move_result::failed : Move_result::moved;
}

}  // namespace zlt::system
