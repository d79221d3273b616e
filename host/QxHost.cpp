/*
 * Loads an AAX bundle with dlopen, calls its entry symbol to fill a QxHostCollection with effect
 * descriptions, and builds instances of the first described effect's mono or stereo component.
 * Loading and instance creation check that they run on the thread that constructed the host, and
 * processBlock checks for the audio thread. Descriptors point into the bundle, so unload always
 * swaps in an empty collection before dlclose. processBlock brackets each batch between the
 * transport's beginBlock and advance, so every instance in a batch sees the same position.
 */
#include "QxHost.h"

#include "QxHostInputFile.h"
#include "QxHostThreadCheck.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

// The collection starts empty rather than null, so description() and effect() can dereference it
// before any load.
QxHost::QxHost() : collection(std::make_unique<QxHostCollection>()) {
    QxHostThreadCheck::setMainThread();
}

QxHost::~QxHost() {
    unload();
}

bool QxHost::load(const std::string& bundlePath, std::string& error,
                  std::unique_ptr<QxHostCollection> given) {
    QxHostThreadCheck::expectMain("QxHost::load");
    // A second load first drops the earlier bundle and its descriptors.
    unload();
    // checked as every file given to read, before dlopen, which takes "" for the program itself
    const int fd = qxHostOpenInput(bundlePath, "plug-in library", error);
    if (fd < 0) return false;
    close(fd);
    // dlopen searches the library path for a name without a slash; the user meant this file
    std::error_code ec;
    // When making the path absolute fails, ec is set and the path is passed to dlopen as given.
    const std::string absolute = std::filesystem::absolute(bundlePath, ec).lexically_normal().string();
    // RTLD_NOW resolves every symbol now, so a missing one fails here rather than at its first
    // call; RTLD_LOCAL keeps the bundle's symbols out of the global namespace.
    handle = dlopen(ec ? bundlePath.c_str() : absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = "cannot load '" + bundlePath + "': " + (why ? why : "unknown reason");
        return false;
    }
    auto entry = reinterpret_cast<AAX_GetEffectDescriptionsProc>(dlsym(handle, kAAX_EntrySymbol));
    if (!entry) {
        error = "'" + bundlePath + "' has no entry point " + kAAX_EntrySymbol;
        // Closing the library resets handle, so isLoaded() reports false after this failure.
        unload();
        return false;
    }
    // The collection is replaced before describing so a failed or repeated load never mixes
    // descriptions.
    collection = given ? std::move(given) : std::make_unique<QxHostCollection>();
    // The result is kept so describeResult() can report it after load returns false.
    describeResultCode = entry(collection.get(), &hostServices);
    if (describeResultCode != AAX_SUCCESS) {
        error = "the bundle failed to describe itself (result " + std::to_string(describeResultCode) + ")";
        return false; // stays loaded: tests read what was described
    }
    if (!effect()) {
        error = "the bundle describes no effect";
        return false;
    }
    return true;
}

void QxHost::unload() {
    if (!handle) return;
    // Descriptors hold pointers into the bundle: drop them before it goes.
    collection = std::make_unique<QxHostCollection>();
    dlclose(handle);
    handle = nullptr;
}

const QxHostEffect* QxHost::effect() const {
    // Only the first effect is used; any further ones are described but never instantiated.
    return collection->effects.empty() ? nullptr : &collection->effects.front();
}

std::unique_ptr<QxHostInstance> QxHost::createUninitialized(int channels, std::string& error) {
    QxHostThreadCheck::expectMain("QxHost::createInstance");
    const QxHostEffect* fx = effect();
    if (!fx) {
        error = "no plug-in loaded";
        return nullptr;
    }
    const QxHostComponentDescriptor* component = fx->descriptor->componentWithChannels(channels);
    if (!component) {
        error = "the plug-in has no " +
                std::string(channels == 1   ? "mono"
                            : channels == 2 ? "stereo"
                                            : "such") +
                " component";
        return nullptr;
    }
    // A component that names the rates it runs at is not run at another.
    const double rate = hostTransport.getSampleRate();
    // The range is enforced only when the component has properties and both bounds are present.
    // Example: host rate 48000 with both bounds 44100 gives "the plug-in does not run at 48000 Hz:
    // it takes 44100 to 44100 Hz".
    AAX_CPropertyValue lowest = 0, highest = 0;
    if (component->properties && component->properties->GetProperty(AAX_eProperty_SampleRateMin, &lowest) &&
        component->properties->GetProperty(AAX_eProperty_SampleRateMax, &highest) &&
        !(rate >= lowest && rate <= highest)) {
        char text[160];
        std::snprintf(text, sizeof text, "the plug-in does not run at %.10g Hz: it takes %d to %d Hz", rate,
                      int(lowest), int(highest));
        error = text;
        return nullptr;
    }
    const AAX_CreateEffectParametersProc factory = fx->descriptor->parametersFactory();
    if (!factory) {
        error = "the plug-in registered no parameters factory";
        return nullptr;
    }
    AAX_IEffectParameters* parameters = factory();
    if (!parameters) {
        error = "the plug-in's factory made no instance";
        return nullptr;
    }
    return std::make_unique<QxHostInstance>(*this, *component, parameters);
}

std::unique_ptr<QxHostInstance> QxHost::createInstance(int channels, std::string& error) {
    auto instance = createUninitialized(channels, error);
    // Initialize failure fills error and the half-built instance is destroyed before returning
    // null.
    if (instance && !instance->initialize(error)) instance.reset();
    return instance;
}

void QxHost::processBlock(QxHostInstance* const* instances, int count, int32_t frames) {
    QxHostThreadCheck::expectAudio("QxHost::processBlock");
    // beginBlock runs before the batch so a pending locate applies to this block; advance runs
    // after so the next block starts frames later.
    hostTransport.beginBlock();
    QxHostInstance::processBatch(instances, count, frames);
    hostTransport.advance(frames);
}

std::string QxHost::defaultBundlePath() {
    // A non-empty TESSALY2_BUNDLE wins over any search.
    if (const char* env = std::getenv("TESSALY2_BUNDLE"); env && *env) return env;
    const std::string relative = "Tessaly2.aaxplugin/Contents/Linux/Tessaly2.so";
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto dir = exe.parent_path();
        // Example: a program at /a/bin/tool tries /a/Tessaly2.aaxplugin/..., then
        // /a/lib/aax/Tessaly2.aaxplugin/..., then /a/bin/Tessaly2.aaxplugin/..., taking the first
        // that exists.
        for (const auto& candidate :
             {dir.parent_path() / relative, dir.parent_path() / "lib/aax" / relative, dir / relative}) {
            if (std::filesystem::exists(candidate, ec)) return candidate.string();
        }
        // When no candidate exists, the first one is returned so the load error names a real
        // expected location.
        return (dir.parent_path() / relative).string();
    }
    // Without /proc/self/exe, the relative path is resolved later against the working folder.
    return relative;
}
