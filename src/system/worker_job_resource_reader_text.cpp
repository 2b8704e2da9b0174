#include "system/worker_job_resource_reader_text.h"

#include "system/resource_reader.h"

namespace zlt::system {

int Worker_job_resource_reader_text::on_execute(Worker_thread& thread) {
    (void)thread;
    // A reader of its own: the shared one belongs to the main thread.
    Resource_reader reader;
    text = reader.read_string(name);
    return 0;
}

int Worker_job_resource_reader_text::on_end() { return 0; }

}  // namespace zlt::system
