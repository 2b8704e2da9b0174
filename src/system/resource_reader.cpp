/*
 * Looks a resource up under each prefix in order and takes the first path that works: "a.txt" is
 * tried as "./resources/a.txt", then as "a.txt". For a stream it is enough that the file opens;
 * for text it must also be read, or the next prefix gets its turn.
 */
#include "system/resource_reader.h"

#include <memory>

#include "system/fstream_utility.h"

namespace zlt::system {

Resource_reader::Resource_reader() {
    prefixes.reserve(2);
    prefixes.emplace_back("./resources/");
    prefixes.emplace_back("");
}

std::string Resource_reader::read_string(const std::string& name) const {
    std::string text;
    for (const std::string& prefix : prefixes)
        if (read_string_impl(prefix + name, text)) return text;
    // A new string, so that nothing a failed read left in `text` is returned. Callers cannot tell
    // a missing resource from an empty one.
    return std::string();
}

bool Resource_reader::get_reader_stream(const std::string& name, Reader& holder) const {
    for (const std::string& prefix : prefixes)
        if (get_reader_stream_impl(prefix + name, holder)) return true;
    return false;
}

bool Resource_reader::read_string_impl(const std::string& path, std::string& out) const {
    std::unique_ptr<std::ifstream> stream = FStream_utility::open_input(path);
    if (!stream) return false;
    return FStream_utility::read_text(*stream, out);
}

bool Resource_reader::get_reader_stream_impl(const std::string& path, Reader& holder) const {
    std::unique_ptr<std::ifstream> stream = FStream_utility::open_input(path);
    if (!stream) return false;
    // The holder is touched only here, so it keeps its old stream when no prefix leads to a file.
    holder.replace(stream.release());
    return true;
}

}  // namespace zlt::system
