// Internal: the platform's one assertion macro, for invariants the code
// relies on but cannot check cheaply in a release build. KOVA_ASSERT(cond)
// stops the process at the first broken invariant in debug builds and in
// sanitizer builds of any type (where a wrong index would otherwise show up
// far from its cause); elsewhere it compiles to nothing and `cond` is not
// evaluated, so it must have no side effects.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#  define KOVA_ASSERTIONS 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#    define KOVA_ASSERTIONS 1
#  endif
#endif
#if !defined(KOVA_ASSERTIONS) && !defined(NDEBUG)
#  define KOVA_ASSERTIONS 1
#endif

#if defined(KOVA_ASSERTIONS)
namespace qel_detail {
// Names the broken invariant on the standard error stream and aborts.
[[noreturn]] void AssertionFailed(const char* condition, const char* file, int line) noexcept;
}  // namespace qel_detail
#  define KOVA_ASSERT(cond)                                                                                  \
    ((cond) ? static_cast<void>(0) : ::qel_detail::AssertionFailed(#cond, __FILE__, __LINE__))
#else
#  define KOVA_ASSERT(cond) static_cast<void>(0)
#endif
