#pragma once
#include <string>

#include "system/text_reader_pool_template.h"
#include "system/worker_job_local_file_reader_text.h"

namespace zlt::system {

// Local text files by path below the working directory.
class Local_file_reader_text_pool : public Text_reader_pool_template<Worker_job_local_file_reader_text> {
public:
    // The path's job, emptied for a fresh read (made when new): a file that
    // was missing at the last read, or written anew since, is read again
    // once the caller queues the job. Never while the job is queued or running.
    Reference get_item_to_read(const std::string& name) {
        Reference item = get_item(name);
        item->text.clear();
        item->loaded = 0;
        return item;
    }

    // Stands in for the text of a path that has no entry.
    const std::string empty_text;
};

}  // namespace zlt::system
