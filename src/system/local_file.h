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

    enum class Move_result {
        moved,      // `to` holds what `from` held; `from` is gone
        no_source,  // `from` is no regular file: nothing changed
        failed,     // nothing changed
    };

    virtual ~Local_file() = default;

    // On failure the holder keeps what it had.
    bool get_reader_stream(const std::string& path, Reader& holder);
    // Creates the path's directories, then creates or truncates the file.
    bool get_writer_stream(const std::string& path, Writer& holder);
    // Renames the regular file `from` to `to` in one step, replacing the
    // file `to` was: never read, never half there.
    Move_result move_file(const std::string& from, const std::string& to);

    // True when the path stays below the working directory.
    static bool is_path_allowed(const std::string& path);
};

}  // namespace zlt::system
