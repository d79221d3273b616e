#pragma once
// The stand-in AAX host: loads a plug-in bundle, records its description, creates instances of
// its mono or stereo component and drives the transport they share.
#include "QxHostCollection.h"
#include "QxHostInstance.h"
#include "QxHostTransport.h"

#include <memory>
#include <string>

class QxHost {
public:
    // The calling thread becomes the host's main thread.
    QxHost();
    // Instances must be gone first; unloads the bundle.
    ~QxHost();
    QxHost(const QxHost&) = delete;
    QxHost& operator=(const QxHost&) = delete;

    // main thread. dlopen (a relative path counts from the working folder), then the entry point
    // describes the effects into `collection` (a fresh one when null; tests pass one told to
    // refuse). False with a message.
    bool load(const std::string& bundlePath, std::string& error,
              std::unique_ptr<QxHostCollection> collection = {});
    void unload();
    bool isLoaded() const { return handle != nullptr; }
    AAX_Result describeResult() const { return describeResultCode; }
    const QxHostCollection& description() const { return *collection; }
    // The first effect described, or null.
    const QxHostEffect* effect() const;
    QxHostServices& services() { return hostServices; }
    QxHostTransport& transport() { return hostTransport; }

    // main thread. An instance of the component with `channels` in and out (1 mono, 2 stereo),
    // created through factory 0 and initialised. Null with a message.
    std::unique_ptr<QxHostInstance> createInstance(int channels, std::string& error);
    // The same without Initialize (tests of the steps between).
    std::unique_ptr<QxHostInstance> createUninitialized(int channels, std::string& error);

    // audio thread. One block through the given instances of one component: the transport takes
    // a pending locate, the procedure runs once for the batch, the transport moves on.
    void processBlock(QxHostInstance* const* instances, int count, int32_t frames);

    // Where the bundle is when no path is given: $TESSALY2_BUNDLE, else next to the program in a
    // build tree or an installed tree.
    static std::string defaultBundlePath();

private:
    void* handle = nullptr;
    std::unique_ptr<QxHostCollection> collection;
    AAX_Result describeResultCode = AAX_SUCCESS;
    QxHostServices hostServices;
    QxHostTransport hostTransport;
};
