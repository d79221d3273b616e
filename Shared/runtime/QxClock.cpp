/*
 * Reads the wall clock with gettimeofday and truncates it to whole milliseconds or whole days of
 * 86400 seconds.
 */
#include "QxClock.h"

#include <sys/time.h>

uint64_t getCurrentMilliSecond() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<uint64_t>(tv.tv_sec) * 1000u + static_cast<uint64_t>(tv.tv_usec / 1000);
}

uint32_t getCurrentDay() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<uint32_t>(tv.tv_sec / 86400);
}
