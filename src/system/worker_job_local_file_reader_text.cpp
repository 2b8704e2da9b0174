/*
 * Loads a named local file into text on the worker; a failed open or read still returns 0 and
 * leaves text and loaded untouched.
 */
#include "system/worker_job_local_file_reader_text.h"

#include <utility>

#include "system/fstream_utility.h"
#include "system/local_file.h"

namespace zlt::system {

int Worker_job_local_file_reader_text::on_execute(Worker_thread& thread) {
    (void)thread;
    Local_file file;
    Local_file::Reader holder;
    if (!file.get_reader_stream(name, holder)) return 0;
    std::string read;
    if (!FStream_utility::read_text(*holder.stream, read)) return 0;
    // Moved only after a complete read, so text never holds a partial file.
    text = std::move(read);
    loaded = 1;
    return 0;
}

int Worker_job_local_file_reader_text::on_end() { return 0; }

}  // namespace zlt::system
