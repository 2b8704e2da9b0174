/*
 * Keeps each thread's index inside the pointer value of a pthread key, so nothing is allocated and
 * the key needs no destructor callback.
 */
#include "system/thread_system.h"

#include <cstdint>
#include <exception>

namespace zlt::system {

Thread_system::Thread_system() {
    if (pthread_key_create(&key, nullptr) != 0) throw std::bad_exception();
    set_index(0);
}

Thread_system::~Thread_system() { pthread_key_delete(key); }

void Thread_system::set_index(int32_t index) {
    pthread_setspecific(key, reinterpret_cast<void*>(static_cast<intptr_t>(index)));
}

int32_t Thread_system::get_index() const {
    // An unset key reads as null, hence 0.
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(pthread_getspecific(key)));
}

}  // namespace zlt::system
