/*
 * Wraps a recursive pthread mutex: the thread that holds it may lock it again and must unlock it
 * as many times. A constructor that fails takes down what it had set up before it throws, since no
 * destructor runs for an object that was never completed.
 */
#include "system/mutex.h"

#include <exception>

namespace zlt::system {

Mutex::Mutex() {
    pthread_mutexattr_t attribute;
    if (pthread_mutexattr_init(&attribute) != 0) throw std::bad_exception();
    if (pthread_mutexattr_settype(&attribute, PTHREAD_MUTEX_RECURSIVE) != 0) {
        pthread_mutexattr_destroy(&attribute);
        throw std::bad_exception();
    }
    if (pthread_mutex_init(&mutex, &attribute) != 0) {
        pthread_mutexattr_destroy(&attribute);
        throw std::bad_exception();
    }
    if (pthread_mutexattr_destroy(&attribute) != 0) {
        pthread_mutex_destroy(&mutex);
        throw std::bad_exception();
    }
}

Mutex::~Mutex() { pthread_mutex_destroy(&mutex); }

void Mutex::lock() {
    if (pthread_mutex_lock(&mutex) != 0) throw std::bad_exception();
}

void Mutex::unlock() {
    if (pthread_mutex_unlock(&mutex) != 0) throw std::bad_exception();
}

// Any failure reads as not locked here, not only a mutex held by another thread.
bool Mutex::try_lock() { return pthread_mutex_trylock(&mutex) == 0; }

Mutex& Mutex::get_global_mutex() {
    // Built by the first call, so it can be used while other statics are still being constructed.
    static Mutex global;
    return global;
}

}  // namespace zlt::system
