#pragma once
// Counts the allocations a thread makes while it asks for it, for tests and benchmarks that prove a
// path allocates nothing. A program that uses it links AllocationCounter.cpp: without
// AddressSanitizer that file replaces operator new; under the sanitizer, which owns operator new,
// the sanitizer's allocation hook counts instead.
namespace qxtest {

// Counting on or off for the calling thread.
void countAllocations(bool on);
// Allocations counted so far, on every thread.
long allocationsCounted();
void resetAllocationCount();

} // namespace qxtest
