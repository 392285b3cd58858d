/*
 * Holds one integer in an atomic; relaxed access orders no other memory around a set.
 */
#include "KOVAQ7System.h"

#include <atomic>

namespace {
std::atomic<int> g_systemType{0};
}  // namespace

int KOVAQ7System::GetSystemType() noexcept {
    return g_systemType.load(std::memory_order_relaxed);
}

void KOVAQ7System::SetSystemType(int systemType) noexcept {
    g_systemType.store(systemType, std::memory_order_relaxed);
}
