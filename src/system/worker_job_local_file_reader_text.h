#pragma once
#include <cstdint>
#include <string>

#include "system/worker_job_base_template.h"

namespace zlt::system {

// Reads one local text file on a worker. `loaded` becomes 1 only when the
// whole file was read; callers test it, since an empty text says nothing.
class Worker_job_local_file_reader_text : public Worker_job_base {
public:
    int on_execute(Worker_thread& thread) override;
    int on_end() override;

    std::string name;
    std::string text;
    int32_t loaded = 0;
};

}  // namespace zlt::system
