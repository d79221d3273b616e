// The real-time guard: per-thread flag, violation records, and the interposed entry points.
// Nothing here may allocate, lock or print while it records: it runs inside the calls it watches.
#include "QxHostRealtimeGuard.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_RT_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define QX_RT_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QX_RT_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define QX_RT_TSAN 1
#endif
#if defined(QX_RT_ASAN) || defined(QX_RT_TSAN)
// Either sanitizer brings its own allocator, so allocations are watched through its hooks and the
// malloc family below is not defined.
#define QX_RT_SANITIZED 1
// The sanitizer runtimes' allocator hooks (declared here: gcc ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

namespace {

// Initial-exec: reading the flag must not itself allocate on a thread's first access.
__attribute__((tls_model("initial-exec"))) thread_local int tDepth = 0;

// One counter per violation kind, indexed by the enum value. count and total read them, and take
// resets them.
constexpr int kKinds = int(QxRealtimeViolation::count);
// Only the first 32 violations since the last take keep their kind and name. Later ones still
// raise the counters and sRecordedCount.
constexpr int kMaxRecorded = 32;
std::atomic<int64_t> sCounts[kKinds];
std::atomic<int> sRecordedCount{0};
// Kept as separate atomic arrays so that note fills a slot with plain atomic stores, without
// allocating or locking.
std::atomic<int> sRecordedKind[kMaxRecorded];
std::atomic<const char*> sRecordedName[kMaxRecorded];

// Indexed by the QxRealtimeViolation value, so the order must follow the enum.
constexpr const char* kKindNames[kKinds] = {"allocation", "deallocation", "lock", "wait", "file", "thread"};

// Records a violation only when the calling thread is inside a real-time scope; elsewhere the
// intercepted call passes through with no cost beyond this test. fetch_add gives each concurrent
// caller its own slot. Only the name pointer is stored, so name must outlive the take that reads
// it, as the string literals passed here do.
inline void note(QxRealtimeViolation kind, const char* name) {
    if (tDepth <= 0) return;
    sCounts[int(kind)].fetch_add(1, std::memory_order_relaxed);
    const int slot = sRecordedCount.fetch_add(1, std::memory_order_relaxed);
    if (slot < kMaxRecorded) {
        sRecordedKind[slot].store(int(kind), std::memory_order_relaxed);
        // The name is stored last, with release, after the kind.
        sRecordedName[slot].store(name, std::memory_order_release);
    }
}

#if defined(QX_RT_SANITIZED)
void mallocHook(const volatile void*, size_t) {
    note(QxRealtimeViolation::allocation, "malloc");
}
void freeHook(const volatile void*) {
    note(QxRealtimeViolation::deallocation, "free");
}
// Runs during static initialization, so the hooks are in place before main. Its result is what
// catchesAllocations reports.
const int sHooksInstalled = __sanitizer_install_malloc_and_free_hooks(&mallocHook, &freeHook);
#endif

#if !defined(QX_RT_TSAN)
// The next definition of `name` after ours, looked up once.
template <typename F> F next(std::atomic<F>& cache, const char* name) {
    // The first call resolves the symbol with dlsym(RTLD_NEXT), which finds the definition after
    // this one, and later calls reuse the cached pointer. Two threads racing here both look it up
    // and store the same value.
    F f = cache.load(std::memory_order_acquire);
    if (!f) {
        f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
        cache.store(f, std::memory_order_release);
    }
    return f;
}
// Declares a per-function cache and binds real to the next definition. The pointer type comes last
// as variadic arguments because it can contain commas.
#define QX_NEXT(name, ...)                                                                                   \
    static std::atomic<__VA_ARGS__> cache_##name{nullptr};                                                   \
    const auto real = next(cache_##name, #name)
#endif

} // namespace

bool QxHostRealtimeGuard::catchesAllocations() {
#if defined(QX_RT_SANITIZED)
    // Nonzero means the sanitizer accepted the hooks.
    return sHooksInstalled != 0;
#else
    return true;
#endif
}

bool QxHostRealtimeGuard::catchesSystemCalls() {
#if defined(QX_RT_TSAN)
    // Under ThreadSanitizer the lock, wait, file and thread interposers below are compiled out.
    return false;
#else
    return true;
#endif
}

void QxHostRealtimeGuard::enter() {
    // Nesting: two enters need two leaves before the thread counts as outside real time.
    ++tDepth;
}

void QxHostRealtimeGuard::leave() {
    // Never drops below zero, so an extra leave cannot cancel a later enter.
    if (tDepth > 0) --tDepth;
}

bool QxHostRealtimeGuard::isRealtime() {
    return tDepth > 0;
}

int64_t QxHostRealtimeGuard::count(QxRealtimeViolation kind) {
    const int k = int(kind);
    // Out-of-range kinds, count itself included, give 0.
    return k >= 0 && k < kKinds ? sCounts[k].load() : 0;
}

int64_t QxHostRealtimeGuard::total() {
    int64_t sum = 0;
    for (auto& c : sCounts) sum += c.load();
    return sum;
}

std::vector<std::string> QxHostRealtimeGuard::take() {
    std::vector<std::string> result;
    // Exchanging the count with zero lets new violations start again from slot 0. Each name is
    // swapped to null, so a slot read again without being rewritten shows "?".
    const int recorded = sRecordedCount.exchange(0);
    for (int i = 0; i < recorded && i < kMaxRecorded; ++i) {
        const int kind = sRecordedKind[i].load();
        const char* name = sRecordedName[i].exchange(nullptr);
        result.push_back(std::string(kind >= 0 && kind < kKinds ? kKindNames[kind] : "?") + ": " +
                         (name ? name : "?"));
    }
    // Example: 40 recorded violations give 32 lines plus "(8 more)".
    if (recorded > kMaxRecorded) result.push_back("(" + std::to_string(recorded - kMaxRecorded) + " more)");
    // The counters are cleared after the records are read, so count and total also start over.
    for (auto& c : sCounts) c.store(0);
    return result;
}

// ---- interposed entry points ----
extern "C" {

#if !defined(QX_RT_SANITIZED)
// glibc's internal allocator entry points. The definitions below call them directly, so the
// allocation path needs no symbol lookup.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);

// These definitions replace libc's malloc family for the whole process, so every allocation passes
// through note on its way to glibc.
void* malloc(size_t size) noexcept {
    note(QxRealtimeViolation::allocation, "malloc");
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
    note(QxRealtimeViolation::allocation, "calloc");
    return __libc_calloc(count, size);
}
void* realloc(void* ptr, size_t size) noexcept {
    note(QxRealtimeViolation::allocation, "realloc");
    return __libc_realloc(ptr, size);
}
void free(void* ptr) noexcept {
    // free(nullptr) does nothing, so only a real release counts.
    if (ptr) note(QxRealtimeViolation::deallocation, "free");
    __libc_free(ptr);
}
void* memalign(size_t alignment, size_t size) noexcept {
    note(QxRealtimeViolation::allocation, "memalign");
    return __libc_memalign(alignment, size);
}
// aligned_alloc is served by the same memalign entry point.
void* aligned_alloc(size_t alignment, size_t size) noexcept {
    note(QxRealtimeViolation::allocation, "aligned_alloc");
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    note(QxRealtimeViolation::allocation, "posix_memalign");
    // The alignment must be a power of two and a multiple of the pointer size: 24 is a multiple of
    // 8, but 24 & 23 is 16, so it is refused. The violation is noted before this check, so a
    // refused call still counts.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return 22; // EINVAL
    void* p = __libc_memalign(alignment, size);
    // A null result for size 0 counts as success, with *out set to null.
    if (!p && size) return 12; // ENOMEM
    *out = p;
    return 0;
}
#endif

#if !defined(QX_RT_TSAN)
int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept {
    note(QxRealtimeViolation::lock, "pthread_mutex_lock");
    // The note comes first, then the call is forwarded unchanged, so a lock taken in real time
    // still locks.
    QX_NEXT(pthread_mutex_lock, int (*)(pthread_mutex_t*));
    return real(mutex);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* lock) noexcept {
    note(QxRealtimeViolation::lock, "pthread_rwlock_rdlock");
    QX_NEXT(pthread_rwlock_rdlock, int (*)(pthread_rwlock_t*));
    return real(lock);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* lock) noexcept {
    note(QxRealtimeViolation::lock, "pthread_rwlock_wrlock");
    QX_NEXT(pthread_rwlock_wrlock, int (*)(pthread_rwlock_t*));
    return real(lock);
}
int pthread_cond_wait(pthread_cond_t* cond, pthread_mutex_t* mutex) {
    note(QxRealtimeViolation::wait, "pthread_cond_wait");
    QX_NEXT(pthread_cond_wait, int (*)(pthread_cond_t*, pthread_mutex_t*));
    return real(cond, mutex);
}
int sem_wait(sem_t* sem) {
    note(QxRealtimeViolation::wait, "sem_wait");
    QX_NEXT(sem_wait, int (*)(sem_t*));
    return real(sem);
}
int nanosleep(const struct timespec* duration, struct timespec* rest) {
    note(QxRealtimeViolation::wait, "nanosleep");
    QX_NEXT(nanosleep, int (*)(const struct timespec*, struct timespec*));
    return real(duration, rest);
}
int clock_nanosleep(clockid_t clock, int flags, const struct timespec* duration, struct timespec* rest) {
    note(QxRealtimeViolation::wait, "clock_nanosleep");
    QX_NEXT(clock_nanosleep, int (*)(clockid_t, int, const struct timespec*, struct timespec*));
    return real(clock, flags, duration, rest);
}
int usleep(useconds_t microseconds) {
    note(QxRealtimeViolation::wait, "usleep");
    QX_NEXT(usleep, int (*)(useconds_t));
    return real(microseconds);
}
unsigned int sleep(unsigned int seconds) {
    note(QxRealtimeViolation::wait, "sleep");
    QX_NEXT(sleep, unsigned int (*)(unsigned int));
    return real(seconds);
}
int sched_yield() noexcept {
    note(QxRealtimeViolation::wait, "sched_yield");
    QX_NEXT(sched_yield, int (*)());
    return real();
}
int open(const char* path, int flags, ...) {
    note(QxRealtimeViolation::file, "open");
    va_list args;
    va_start(args, flags);
    // The optional mode argument is taken from the variable arguments and passed on, since a
    // variadic call cannot be forwarded as it stands.
    const unsigned mode = va_arg(args, unsigned);
    va_end(args);
    QX_NEXT(open, int (*)(const char*, int, ...));
    return real(path, flags, mode);
}
int open64(const char* path, int flags, ...) {
    note(QxRealtimeViolation::file, "open64");
    va_list args;
    va_start(args, flags);
    const unsigned mode = va_arg(args, unsigned);
    va_end(args);
    QX_NEXT(open64, int (*)(const char*, int, ...));
    return real(path, flags, mode);
}
FILE* fopen(const char* path, const char* mode) {
    note(QxRealtimeViolation::file, "fopen");
    QX_NEXT(fopen, FILE * (*)(const char*, const char*));
    return real(path, mode);
}
FILE* fopen64(const char* path, const char* mode) {
    note(QxRealtimeViolation::file, "fopen64");
    QX_NEXT(fopen64, FILE * (*)(const char*, const char*));
    return real(path, mode);
}
// read and write count on any descriptor, so a real-time thread printing to a terminal or a pipe
// is recorded as a file violation too.
ssize_t write(int fd, const void* data, size_t size) {
    note(QxRealtimeViolation::file, "write");
    QX_NEXT(write, ssize_t(*)(int, const void*, size_t));
    return real(fd, data, size);
}
ssize_t read(int fd, void* data, size_t size) {
    note(QxRealtimeViolation::file, "read");
    QX_NEXT(read, ssize_t(*)(int, void*, size_t));
    return real(fd, data, size);
}
int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) noexcept {
    // Both thread creation and joining count as thread violations.
    note(QxRealtimeViolation::thread, "pthread_create");
    QX_NEXT(pthread_create, int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*));
    return real(thread, attr, start, arg);
}
int pthread_join(pthread_t thread, void** result) {
    note(QxRealtimeViolation::thread, "pthread_join");
    QX_NEXT(pthread_join, int (*)(pthread_t, void**));
    return real(thread, result);
}
#endif

} // extern "C"
