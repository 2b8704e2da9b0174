// The global allocation operators, replaced so that all heap memory of the
// program goes through the allocation monitor. Every form forwards, so a
// block from any new may be released by any delete.
#include <cstddef>
#include <new>

#include "system/allocation_monitor.h"

using zlt::system::Allocation_monitor;

namespace {

// Turns the monitor's null answer into the exception that the plain forms of new must raise. Since
// alloc gives null for an overflowing size as well as for a failed malloc, both reach the caller
// as std::bad_alloc.
void* alloc_or_throw(std::size_t size, std::size_t alignment) {
    void* pointer = Allocation_monitor::alloc(size, alignment);
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
}

}  // namespace

void* operator new(std::size_t size) { return alloc_or_throw(size, Allocation_monitor::default_alignment); }
void* operator new[](std::size_t size) { return alloc_or_throw(size, Allocation_monitor::default_alignment); }
// The nothrow forms pass null straight on. They must not go through alloc_or_throw: an exception
// leaving a noexcept function ends the program in std::terminate.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocation_monitor::alloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocation_monitor::alloc(size); }

// The compiler picks the aligned forms for types aligned more strictly than plain new promises; an
// alignas(64) type arrives here with 64.
void* operator new(std::size_t size, std::align_val_t alignment) {
    return alloc_or_throw(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return alloc_or_throw(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Allocation_monitor::alloc(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Allocation_monitor::alloc(size, static_cast<std::size_t>(alignment));
}

// Deleting a null pointer is legal C++, and free ignores null, so no test is needed here.
void operator delete(void* pointer) noexcept { Allocation_monitor::free(pointer); }
void operator delete[](void* pointer) noexcept { Allocation_monitor::free(pointer); }
// The language calls this form by itself when a constructor throws inside a new (std::nothrow)
// expression.
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Allocation_monitor::free(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Allocation_monitor::free(pointer); }
// The size the compiler passes is dropped, because the block's own header records it.
void operator delete(void* pointer, std::size_t) noexcept { Allocation_monitor::free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Allocation_monitor::free(pointer); }

// The alignment is not needed either: the word before the caller's pointer holds the block's
// address, however far alignment moved that pointer.
void operator delete(void* pointer, std::align_val_t) noexcept { Allocation_monitor::free(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { Allocation_monitor::free(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { Allocation_monitor::free(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { Allocation_monitor::free(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
    Allocation_monitor::free(pointer);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
    Allocation_monitor::free(pointer);
}
