// Replaces the global operator new and delete of the program whose one
// source includes this (include it in a single source file: these are the
// program's definitions). Every form of operator new calls
// OnGlobalNew(size), which that program defines, then takes the memory
// from malloc; every operator delete gives it back with free.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

void OnGlobalNew(std::size_t size) noexcept;

// GCC pairs the operator new of a new-expression with the std::free it
// finds inlined from the operator delete below, and warns of a mismatch that
// the replacement pair does not have.
#if defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace global_new_hook {
inline void* Allocate(std::size_t size) noexcept {
    OnGlobalNew(size);
    return std::malloc(size == 0 ? 1 : size);
}
}  // namespace global_new_hook

void* operator new(std::size_t size) {
    if (void* p = global_new_hook::Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = global_new_hook::Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return global_new_hook::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return global_new_hook::Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
