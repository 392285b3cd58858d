// The memory a thread keeps for its next documents. A thread that frees a
// document (or ends a parse) keeps the pages it used, up to a limit, so that
// the next document it builds or reads finds them mapped and touched
// instead of asking the system again; the rest goes back to the system at
// once. What a thread keeps is resident memory of the process, and it goes
// back to the system when the thread ends.
//
// Every function here concerns the calling thread only: its limit, what it
// keeps. A document's memory goes to the thread that frees it (that drops
// the document's last reference), whichever thread built it. The functions
// may be called from any number of threads at once; they take no lock,
// since no thread reaches another's memory.
#pragma once

#include "KOVAPlatformExport.h"

#include <cstddef>

class KOVA_PLATFORM_API KOVAMemory {
public:
    // The limit of a thread that never sets one: 64 MiB, all the memory of
    // a document of up to about 18 MB of XML.
    static constexpr std::size_t kDefaultKeptBytes = std::size_t{64} << 20;

    // The calling thread keeps at most `bytes` of the memory it frees from
    // now on, and gives back at once what it keeps beyond that. 0 keeps
    // nothing: every freed page goes back to the system as it is freed.
    // Whatever the limit, a thread keeps at most 288 blocks, so a limit
    // above about 1 GiB keeps more only of blocks larger than a document's
    // usual 4 MiB. Of what is kept, all but 8 MiB is marked for the system
    // to take back should it run short of memory (MADV_FREE on Linux,
    // MEM_RESET on Windows); until it does, it counts as resident.
    static void SetKeptLimit(std::size_t bytes) noexcept;
    // The calling thread's limit: kDefaultKeptBytes until it sets another.
    static std::size_t GetKeptLimit() noexcept;
    // The bytes the calling thread keeps now; never above its limit.
    static std::size_t GetKeptBytes() noexcept;
    // Gives back to the system at once all that the calling thread keeps
    // (unmapped on Linux, released on Windows, so it no longer counts as
    // resident); its limit stays, so the documents it frees next are kept
    // again. Documents still alive are not touched.
    static void GiveBackKept() noexcept;
};
