#pragma once
#include <string>

#include "system/reader_stream.h"
#include "system/writer_stream.h"

namespace zlt::system {

// Local files (downloads, login file, save data) by paths relative to the
// working directory, "/" separated. Paths are often built from downloaded
// data, so an empty path, an absolute one or one with a ".." component is
// refused with an Error line: nothing outside the working directory is
// opened or created.
class Local_file {
public:
    struct Local_file_reader_interface {};
    struct Local_file_writer_interface {};
    using Reader = Reader_stream<Local_file_reader_interface>;
    using Writer = Writer_stream<Local_file_writer_interface>;

    virtual ~Local_file() = default;

    // On failure the holder keeps what it had.
    bool get_reader_stream(const std::string& path, Reader& holder);
    // Creates the path's directories, then creates or truncates the file.
    bool get_writer_stream(const std::string& path, Writer& holder);

    // True when the path stays below the working directory.
    static bool is_path_allowed(const std::string& path);
};

}  // namespace zlt::system
