#pragma once
#include <map>
#include <string>

#include "system/array_pool.h"

namespace zlt::system {

// One reader job per name, kept for the pool's life, so each name is read at
// most once. Main thread only; must not be destroyed while one of its jobs is
// queued or running.
template <class Job>
class Text_reader_pool_template {
public:
    using Job_pool = Array_pool<Job>;
    using Reference = typename Job_pool::Reference;

    Text_reader_pool_template() : job_pool(16) {}
    virtual ~Text_reader_pool_template() = default;

    // The name's job, made (not queued) on the first request.
    Reference get_item(const std::string& name) {
        auto found = by_name.find(name);
        if (found != by_name.end()) return found->second;
        Reference reference = job_pool.new_item();
        reference->name = name;
        by_name.emplace(name, reference);
        return reference;
    }

    Job_pool job_pool;
    std::map<std::string, Reference> by_name;
};

}  // namespace zlt::system
