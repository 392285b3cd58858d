#include "NameHash.h"

#ifdef _WIN32
#  include "WindowsApi.h"
#  include <bcrypt.h>
#elif defined(__linux__)
#  include <cerrno>
#  include <sys/random.h>
#else
#  include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace qel_detail {

namespace {

std::atomic<const HashKey*> g_fixedKey{nullptr};

// Sixteen bytes from the system's random source; false if it has none to
// give now.
bool SystemRandom(HashKey& key) noexcept {
    unsigned char bytes[sizeof(std::uint64_t) * 2];
#ifdef _WIN32
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return false;
#elif defined(__linux__)
    // Without blocking: early in a boot the pool may not be ready yet, and a
    // library must not hold its host up for it.
    std::size_t have = 0;
    while (have < sizeof bytes) {
        const ssize_t got = getrandom(bytes + have, sizeof bytes - have, GRND_NONBLOCK);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        have += static_cast<std::size_t>(got);
    }
#else
    if (getentropy(bytes, sizeof bytes) != 0) return false;
#endif
    std::memcpy(&key.k0, bytes, 8);
    std::memcpy(&key.k1, bytes + 8, 8);
    return true;
}

// Without a random source: what differs from one process to the next
// anyway, the places the system loaded code, data and the stack at and
// the clocks, mixed into a key. Weaker than a drawn key, but no attacker
// reads these from a document.
HashKey MixedKey() noexcept {
    static const int anchor = 0;
    const int local = 0;
    std::uint64_t seed[7];
    seed[0] = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&anchor));
    seed[1] = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&local));
    seed[2] = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&MixedKey));
    seed[3] = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    seed[4] = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    seed[5] =
        static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    seed[6] = static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    const std::string_view text(reinterpret_cast<const char*>(seed), sizeof seed);
    HashKey key;
    key.k0 = SipHash<2, 4>(text, HashKey{0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL});
    key.k1 = SipHash<2, 4>(text, HashKey{0xA4093822299F31D0ULL, 0x082EFA98EC4E6C89ULL});
    return key;
}

HashKey DrawKey() noexcept {
    HashKey key;
    if (!SystemRandom(key)) key = MixedKey();
    return key;
}

}  // namespace

HashKey CurrentHashKey() noexcept {
    if (const HashKey* fixed = g_fixedKey.load(std::memory_order_acquire)) return *fixed;
    static const HashKey processKey = DrawKey();
    return processKey;
}

void UseFixedHashKey(const HashKey* key) noexcept {
    g_fixedKey.store(key, std::memory_order_release);
}

}  // namespace qel_detail
