/*
 * Runs on_execute on a POSIX thread and joins it later. start resets the state and creates the
 * thread; thread_static_func borrows an index from the shared table, publishes it in the thread's
 * key and in the object, runs the body and returns the index before setting finished.
 */
#include "system/thread.h"

#include <cstdint>
#include <string>

#include "system/logger.h"
#include "system/logger_utility.h"
#include "system/singleton.h"
#include "system/thread_create_event_group.h"
#include "system/thread_system.h"

namespace zlt::system {

Thread::~Thread() {}

void Thread::start(int argument) {
    // Built here so that the starting thread, not the new one, is marked 0 by the constructor.
    Singleton<Thread_system>::get_instance();
    start_argument = argument;
    start_failed = 0;
    // Must precede pthread_create, since a short body may set finished to 1 before that call
    // returns.
    finished.store(0);
    pthread_attr_t attributes;
    pthread_attr_t* chosen = nullptr;
    int ret = 0;
    if (stack_bytes != 0) {
        ret = pthread_attr_init(&attributes);
        if (ret == 0) {
            chosen = &attributes;
            ret = pthread_attr_setstacksize(&attributes, stack_bytes);
        }
    }
    if (ret == 0) ret = pthread_create(&handle, chosen, &Thread::thread_static_func, this);
    // chosen is set only after a successful init, so attributes are also destroyed when setting
    // the stack size failed and no thread was created.
    if (chosen != nullptr) pthread_attr_destroy(chosen);
    if (ret != 0) {
        // No body runs, so nothing may ever be joined.
        start_failed = 1;
        joinable = false;
        finished.store(1);
        std::string text = "pthread_create ret = " + std::to_string(ret);
        Logger::log(Log_type::Error, Logger_utility::debug_message(text.c_str(), "system/thread", __LINE__));
        return;
    }
    joinable = true;
}

void Thread::start() { start(0); }

void Thread::end() {
    if (!joinable) return;
    // Cleared before the join, so a second end returns at once, even after a failed join.
    joinable = false;
    int ret = pthread_join(handle, nullptr);
    if (ret != 0) {
        std::string text = "pthread_join ret = " + std::to_string(ret);
        Logger::log(Log_type::Error, Logger_utility::debug_message(text.c_str(), "system/thread", __LINE__));
    }
}

int Thread::on_execute() { return 0; }

void* Thread::thread_static_func(void* argument) {
    Thread* thread = static_cast<Thread*>(argument);
    Thread_system* system = Singleton<Thread_system>::get_instance();
    // The table takes the global mutex itself, and the key is per thread.
    const int32_t index = Singleton<Thread_create_event_group>::get_instance()->take_index();
    system->set_index(index);
    thread->index.store(index);

    int result = thread->on_execute();

    // From here another starting thread may take the same index, while thread->index keeps its old
    // value.
    Singleton<Thread_create_event_group>::get_instance()->free_index(index);
    system->set_index(-1);
    thread->result = result;
    // Stored after result, so whoever loads 1 from finished also sees the result.
    thread->finished.store(1);
    return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}

}  // namespace zlt::system
