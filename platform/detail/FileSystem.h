// Internal: the file-system calls that reading a document and saving one
// share, so that both take a path the same way: UTF-8 everywhere, the wide
// API on Windows, close-on-exec descriptors elsewhere.
#pragma once

#include <string>

namespace qel_detail {

#ifdef _WIN32
// `utf8` in UTF-16 for the wide file API; empty when `utf8` is empty, is not
// valid UTF-8 or is too long for the API. An embedded NUL converts: callers
// that must refuse it check before.
std::wstring WidePath(const std::string& utf8);
#else
// open(2) of `path` with close-on-exec added to `flags`, retried while a
// signal interrupts it: the descriptor, or -1 with errno set.
int OpenPath(const char* path, int flags, unsigned mode = 0) noexcept;
#endif

}  // namespace qel_detail
