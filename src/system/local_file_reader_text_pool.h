#pragma once
#include <string>

#include "system/text_reader_pool_template.h"
#include "system/worker_job_local_file_reader_text.h"

namespace zlt::system {

// Local text files by path below the working directory.
class Local_file_reader_text_pool : public Text_reader_pool_template<Worker_job_local_file_reader_text> {
public:
    // Stands in for the text of a path that has no entry.
    const std::string empty_text;
};

}  // namespace zlt::system
