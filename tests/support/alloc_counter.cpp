// Under AddressSanitizer the sanitizer's allocator reports every allocation
// to a hook. Otherwise this file replaces malloc, calloc, realloc and free
// (exported from the executable, so they also serve the module files it
// loads) and the global operator new and delete, over glibc's allocator.
#include "alloc_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
// Shared by every thread. counting gates note(), allocations holds the tally since start(), and
// failing makes the allocator replacements answer null.
std::atomic<bool> counting{false};
std::atomic<std::int64_t> allocations{0};
std::atomic<bool> failing{false};

// Adds one to the tally only while counting is on. Relaxed order is used on this path, which every
// allocation takes.
inline void note() {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

namespace wh_test {
// Resets the tally before turning counting on, so allocations made before start() never enter it.
void AllocationCounter::start() {
    allocations.store(0);
    counting.store(true);
}
// Turns counting off and returns the tally. Calling it again returns the same number until the
// next start().
std::int64_t AllocationCounter::stop() {
    counting.store(false);
    return allocations.load();
}
FailAllocations::FailAllocations() { failing.store(true); }
FailAllocations::~FailAllocations() { failing.store(false); }
} // namespace wh_test

#if defined(__SANITIZE_ADDRESS__) || defined(__has_feature)
#if defined(__SANITIZE_ADDRESS__)
#define WH_ASAN 1
#elif __has_feature(address_sanitizer)
#define WH_ASAN 1
#endif
#endif

#if defined(WH_ASAN)
// From the sanitizer runtime's allocator interface.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*,
                                                                          size_t),
                                                         void (*onFree)(const volatile void*));

namespace {
void onMalloc(const volatile void*, size_t) { note(); }
void onFree(const volatile void*) {}
// Set in a namespace-scope initializer, so the hooks are installed while static objects are set
// up, before main.
const int installed = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree);
} // namespace

// The hooks return nothing and cannot make an allocation fail.
const bool wh_test::FailAllocations::works = false;

#else

const bool wh_test::FailAllocations::works = true;

namespace {
inline bool fails() { return failing.load(std::memory_order_relaxed); }
} // namespace

extern "C" {
// glibc's own entry points. The replacements below call these so that they never call themselves.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

// An allocation is counted even while failing, and a failing call never reaches glibc.
void* malloc(size_t size) {
    note();
    return fails() ? nullptr : __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
    note();
    return fails() ? nullptr : __libc_calloc(n, size);
}
// While failing, null comes back and the block at p stays as it was, because glibc is not called.
void* realloc(void* p, size_t size) {
    note();
    return fails() ? nullptr : __libc_realloc(p, size);
}
// Frees are passed on without counting; only allocations enter the tally.
void free(void* p) { __libc_free(p); }
}

namespace {
// A size of 0 is raised to 1 so that each call still gets a block of its own. A null result
// becomes std::bad_alloc, as a throwing operator new requires.
void* allocate(size_t size) {
    note();
    void* p = fails() ? nullptr : __libc_malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
// Works as allocate does, but takes the block from __libc_memalign at the requested alignment.
void* allocateAligned(size_t size, std::align_val_t align) {
    note();
    void* p = fails() ? nullptr : __libc_memalign(static_cast<size_t>(align), size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
// The nothrow forms give null instead of throwing.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    note();
    return fails() ? nullptr : __libc_malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    note();
    return fails() ? nullptr : __libc_malloc(size ? size : 1);
}
void* operator new(size_t size, std::align_val_t align) { return allocateAligned(size, align); }
void* operator new[](size_t size, std::align_val_t align) { return allocateAligned(size, align); }
// Every delete form hands the block to __libc_free and ignores any size or alignment passed,
// including for blocks that came from __libc_memalign.
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }

#endif
