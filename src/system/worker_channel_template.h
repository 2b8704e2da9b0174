#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "system/array_pool.h"
#include "system/list_membered.h"
#include "system/logger.h"
#include "system/logger_utility.h"
#include "system/mutex.h"
#include "system/worker_job_base_template.h"
#include "system/worker_job_pointer_template.h"
#include "system/worker_thread_template.h"

namespace zlt::system {

// Jobs queued from any thread run one at a time on the channel's worker, in
// arrival order; poll runs their on_end on the calling (owner's) thread.
// Lock order: queue_lock before done_lock. No lock is held while a job runs.
template <class Allocator = std::allocator<char>, class Id = ID_generator_default>
class Worker_channel_template {
public:
    using Job = Worker_job_base_template<Allocator, Id>;
    using Record = Worker_job_pointer_template<Allocator, Id>;
    using Pool = typename Record::Pool;
    using Worker_thread = Worker_thread_template<Worker_channel_template, Allocator, Id>;

    Worker_channel_template() : queue_pool(16), done_pool(16) {}
    virtual ~Worker_channel_template() { fin(); }
    Worker_channel_template(const Worker_channel_template&) = delete;
    Worker_channel_template& operator=(const Worker_channel_template&) = delete;

    // Starts one worker (stopping a running one first; the counts carry over).
    // False when the worker thread could not be created.
    bool init(int start_argument, unsigned reserve_count) {
        if (started != 0) fin();
        thread_count = 1;
        threads.clear();
        threads.push_back(std::make_unique<Worker_thread>(this));
        threads[0]->stack_bytes = thread_stack_bytes;
        threads[0]->start(start_argument);
        {
            std::lock_guard<Mutex> hold(queue_lock);
            queue_pool.reserve(reserve_count);
        }
        {
            std::lock_guard<Mutex> hold(done_lock);
            done_pool.reserve(reserve_count);
        }
        started = 1;
        if (threads[0]->start_failed != 0) {
            fin();
            return false;
        }
        return true;
    }

    void add_job_to_queue(Job* job) {
        if (job == nullptr) {
            Logger::log(Log_type::Error,
                        Logger_utility::debug_message("Worker_channel::add_job_to_queue: null job ignored",
                                                      "system/worker_channel_template", __LINE__));
            return;
        }
        std::lock_guard<Mutex> hold(queue_lock);
        file_job(queue_pool, queue, job);
        ++added_count;
    }

    // Runs on_end of every finished job, oldest first.
    void poll() {
        for (;;) {
            Job* job;
            {
                std::lock_guard<Mutex> hold(done_lock);
                job = take_front(done);
                if (job == nullptr) return;
            }
            job->on_end();
            std::lock_guard<Mutex> hold_queue(queue_lock);
            std::lock_guard<Mutex> hold_done(done_lock);
            ++completed_count;
        }
    }

    // Nothing queued, running or awaiting its on_end.
    bool is_idle() {
        std::lock_guard<Mutex> hold_queue(queue_lock);
        std::lock_guard<Mutex> hold_done(done_lock);
        return queue_pool.empty() && done_pool.empty() && executing_count.load() == 0 &&
               completed_count == added_count;
    }

    // A job waits to be taken (one that runs does not count).
    bool has_queued_job() {
        std::lock_guard<Mutex> hold(queue_lock);
        return !queue_pool.empty();
    }

    // Stops the worker once it has run every queued job, and destroys it.
    // Finished jobs stay in the done list for a later poll.
    void fin() {
        if (started == 0) return;
        for (auto& thread : threads) {
            thread->stop_requested.store(1);
            thread->end();
        }
        for (auto& thread : threads)
            if (thread->finished.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        threads.clear();
        started = 0;
    }

    // Worker side: the oldest queued job, now counted as executing; null when none.
    Job* take_queued_job() {
        std::lock_guard<Mutex> hold(queue_lock);
        Job* job = take_front(queue);
        if (job != nullptr) executing_count.fetch_add(1);
        return job;
    }

    // Worker side: files a job whose on_execute has returned.
    void add_job_to_done(Job* job) {
        std::lock_guard<Mutex> hold(done_lock);
        file_job(done_pool, done, job);
        executing_count.fetch_sub(1);
    }

    int32_t started = 0;
    int32_t thread_count = 0;
    // The worker's stack (0: the platform's default), taken by init.
    size_t thread_stack_bytes = 0;
    Mutex queue_lock;
    Pool queue_pool;
    List_membered<Record> queue;
    Mutex done_lock;
    Pool done_pool;
    List_membered<Record> done;
    std::vector<std::unique_ptr<Worker_thread>> threads;
    std::atomic<int32_t> executing_count{0};
    uint32_t added_count = 0;
    uint32_t completed_count = 0;

private:
    // The caller holds the lock of `pool` and `list`.
    static void file_job(Pool& pool, List_membered<Record>& list, Job* job) {
        typename Pool::Reference record = pool.new_item();
        record->job = job;
        record->self_reference = record;
        list.push_back(record->node);
    }

    // The caller holds the list's lock; releasing the record takes it off the list.
    static Job* take_front(List_membered<Record>& list) {
        auto* node = list.front();
        if (node == nullptr) return nullptr;
        Job* job = node->owner->job;
        node->owner->self_reference.release();
        return job;
    }
};

using Worker_channel = Worker_channel_template<>;
using Worker_thread = Worker_thread_template<Worker_channel>;

}  // namespace zlt::system
