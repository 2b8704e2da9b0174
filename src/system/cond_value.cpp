/*
 * Wraps the pthread condition calls, throwing when creation fails and logging the code when a
 * signal or wait does.
 */
#include "system/cond_value.h"

#include <exception>
#include <string>

#include "system/logger.h"

namespace zlt::system {

Cond_value::Cond_value() {
    if (pthread_cond_init(&condition, nullptr) != 0) throw std::bad_exception();
    initialised = 1;
}

Cond_value::~Cond_value() {
    if (initialised == 0) return;
    pthread_cond_destroy(&condition);
    initialised = 0;
}

void Cond_value::run() {
    int ret = pthread_cond_signal(&condition);
    if (ret != 0) Logger::log(Log_type::Info, "pthread_cond_signal ret = " + std::to_string(ret));
}

void Cond_value::wait(pthread_mutex_t* mutex) {
    // POSIX allows a wait to return without a signal, so callers must test their own condition
    // again in a loop.
    int ret = pthread_cond_wait(&condition, mutex);
    if (ret != 0) Logger::log(Log_type::Info, "pthread_cond_wait ret = " + std::to_string(ret));
}

}  // namespace zlt::system
