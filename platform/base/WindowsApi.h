// Internal: <windows.h> as the platform layer includes it, without min/max
// macros and without the rarely used parts. Include only under _WIN32.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#  define NOMINMAX
#endif
#include <windows.h>
