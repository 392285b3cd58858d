// Internal: the two inlining hints the hot paths use. A fast path that
// stays in its caller saves the registers a call would cost; the rare
// path it leaves kept out of line keeps the caller small.
#pragma once

#if defined(_MSC_VER)
#  define KOVA_ALWAYS_INLINE __forceinline
#  define KOVA_NOINLINE __declspec(noinline)
#else
#  define KOVA_ALWAYS_INLINE inline __attribute__((always_inline))
#  define KOVA_NOINLINE __attribute__((noinline))
#endif
