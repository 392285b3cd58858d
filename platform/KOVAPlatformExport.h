// The one export macro of the platform layer. Everything a client may call
// is marked with it; the rest stays hidden in the shared library.
#pragma once

#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(KOVAPLATFORM_BUILDING)
#    define KOVA_PLATFORM_API __declspec(dllexport)
#  else
#    define KOVA_PLATFORM_API __declspec(dllimport)
#  endif
#else
#  define KOVA_PLATFORM_API __attribute__((visibility("default")))
#endif
