#pragma once
#include <string>

#include "system/worker_job_base_template.h"

namespace zlt::system {

// Reads one packaged text file on a worker; the owner reads `text` once the
// channel is idle again.
class Worker_job_resource_reader_text : public Worker_job_base {
public:
    int on_execute(Worker_thread& thread) override;
    int on_end() override;

    std::string name;
    std::string text;
};

}  // namespace zlt::system
