#pragma once
#include "system/text_reader_pool_template.h"
#include "system/worker_job_resource_reader_text.h"

namespace zlt::system {

// Packaged text files by resource name.
class Resource_reader_text_pool : public Text_reader_pool_template<Worker_job_resource_reader_text> {};

}  // namespace zlt::system
