#pragma once
// Scope of temporary native objects around view calls. The Linux views need no pool; the class keeps
// the places that would drain one visible.
class AAX_CAutoreleasePool {
public:
    AAX_CAutoreleasePool() = default;
    ~AAX_CAutoreleasePool() {} // user-provided: a pool is held for its scope, never "unused"
    AAX_CAutoreleasePool(const AAX_CAutoreleasePool&) = delete;
    AAX_CAutoreleasePool& operator=(const AAX_CAutoreleasePool&) = delete;
};
