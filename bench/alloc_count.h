// Counts the bytes a program holds through operator new, with their peak, and the
// allocations made while a thread watches. Include it in one source file per
// program: it replaces the global allocation functions.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench {

// Bytes held through operator new (as the allocator counts them) and the most held
// since the last resetPeak().
inline std::atomic<long long> g_held{0};
inline std::atomic<long long> g_peak{0};
inline std::atomic<long long> g_allocations{0};
// Allocations made while the calling thread has `t_watching` set.
inline thread_local bool t_watching = false;
inline std::atomic<long long> g_watchedAllocations{0};

inline long long held() {
    return g_held.load();
}
inline long long peak() {
    return g_peak.load();
}
inline void resetPeak() {
    g_peak.store(g_held.load());
}
inline long long allocations() {
    return g_allocations.load();
}

inline void* counted(void* p) {
    if (!p) throw std::bad_alloc();
    const long long now = g_held.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                          static_cast<long long>(malloc_usable_size(p));
    long long top = g_peak.load();
    while (now > top && !g_peak.compare_exchange_weak(top, now)) {
    }
    g_allocations.fetch_add(1);
    if (t_watching) g_watchedAllocations.fetch_add(1);
    return p;
}
inline void uncounted(void* p) noexcept {
    if (!p) return;
    g_held.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}

}  // namespace bench

void* operator new(std::size_t n) {
    return bench::counted(std::malloc(n ? n : 1));
}
void* operator new[](std::size_t n) {
    return bench::counted(std::malloc(n ? n : 1));
}
void* operator new(std::size_t n, std::align_val_t a) {
    const auto al = static_cast<std::size_t>(a);
    return bench::counted(std::aligned_alloc(al, (n + al - 1) / al * al));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return operator new(n, a);
}
void operator delete(void* p) noexcept {
    bench::uncounted(p);
}
void operator delete[](void* p) noexcept {
    bench::uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept {
    bench::uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    bench::uncounted(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    bench::uncounted(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    bench::uncounted(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    bench::uncounted(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    bench::uncounted(p);
}
