#pragma once

// The most heap a piece of code holds at once, and all it allocates, seen through the
// sanitizer allocator's malloc and free hooks. Builds without the sanitizers have no hooks: `available` is false
// and the tests that need it skip.

#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                              void (*freeHook)(const volatile void*)) __attribute__((weak));
size_t __sanitizer_get_allocated_size(const volatile void* pointer) __attribute__((weak));
}

namespace heappeak {

inline std::atomic<bool> watching{false};
inline std::atomic<int64_t> held{0};
inline std::atomic<int64_t> peak{0};
inline std::atomic<int64_t> total{0};

inline void onMalloc(const volatile void*, size_t size) {
    if (!watching) return;
    total += static_cast<int64_t>(size);
    const int64_t now = held += static_cast<int64_t>(size);
    int64_t seen = peak;
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

inline void onFree(const volatile void* pointer) {
    if (watching && pointer) held -= static_cast<int64_t>(__sanitizer_get_allocated_size(pointer));
}

inline bool available() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks && __sanitizer_get_allocated_size &&
                                  __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    return installed;
}

struct Usage {
    int64_t peak;   // bytes held at the most, beyond those held at the start
    int64_t total;  // bytes allocated in all
};

template <typename Run>
Usage measure(Run&& run) {
    held = 0;
    peak = 0;
    total = 0;
    watching = true;
    run();
    watching = false;
    return {peak, total};
}

template <typename Run>
int64_t during(Run&& run) {
    return measure(run).peak;
}

}  // namespace heappeak
