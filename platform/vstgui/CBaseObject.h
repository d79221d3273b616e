#pragma once
// Base of the kit's reference-counted objects that take messages. It lives outside the kit's
// namespace because the GUI-free file selector names it there; the kit re-exports it.
#include <cstdint>

class CBaseObject {
public:
    CBaseObject() = default;
    virtual ~CBaseObject() = default;
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    virtual void remember() { ++refCount; }
    // Deletes the object when the last reference goes.
    virtual void forget() {
        if (--refCount <= 0) delete this;
    }
    int32_t getNbReference() const { return refCount; }

    enum CMessageResult { kMessageUnknown = 0, kMessageNotified = 1 };
    // main thread
    virtual CMessageResult notify(CBaseObject* sender, const char* message) {
        (void)sender;
        (void)message;
        return kMessageUnknown;
    }

private:
    int32_t refCount = 1;
};
