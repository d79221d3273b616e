#include "ViewController.h"

#include "SysFileManager.h"
#include "SysPaths.h"
#include "SysRemoval.h"
#include "SysUserDefaults.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace qxsys;

namespace {

using PathBuffer = char[ViewController::kPathBufferSize];

// Clears the buffer and formats into it. False, with the buffer left empty, when the result would
// not fit: a shortened path could name a different, existing folder.
__attribute__((format(printf, 2, 3))) bool composePath(PathBuffer& buffer, const char* format, ...) {
    std::memset(buffer, 0, sizeof buffer);
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length >= 0 && static_cast<size_t>(length) < sizeof buffer) return true;
    std::memset(buffer, 0, sizeof buffer);
    return false;
}

// A location the platform could not name ("" without a home) must not turn a template into a
// path below "/".
bool known(const std::string& folder) {
    return !folder.empty();
}

// A removal that was refused, rather than one that went wrong part way.
bool isRefusal(RemovalStatus status) {
    return status != RemovalStatus::removed && status != RemovalStatus::failed &&
           status != RemovalStatus::kept;
}

bool isTicked(const NSButton* box) {
    return box && box->state() == NSControlStateValueOn;
}

void reveal(NSImageView* icon) {
    if (icon) icon->setHidden(false);
}

struct InstrumentsFolder {
    std::string path;                     // "" when there is nothing to remove
    std::optional<RemovalStatus> ignored; // why the stored value was left alone
    const char* note = nullptr;           // or this, for what the value itself says
};

InstrumentsFolder ignoredBecause(RemovalStatus status) {
    return {{}, status, nullptr};
}

// The stored instruments location may name any folder, even one shared with other makers, so
// only the product's own folder goes: the one that holds the location, as the installer lays it
// out, or else the one inside it; and only from the home folder or the install prefix, both
// resolved. The remover checks all of it again on descriptors, as the folders may change meanwhile.
InstrumentsFolder productInstrumentsFolder(const std::string& stored) {
    if (stored.empty()) return {{}, {}, "Instruments path ignored: empty"};
    if (stored.front() != '/' || stored.find('\0') != std::string::npos)
        return {{}, {}, "Instruments path ignored: not absolute"};
    if (stored.size() >= PATH_MAX) return ignoredBecause(RemovalStatus::tooLong);
    const std::optional<std::string> plain = normalizedAbsolutePath(stored);
    if (!plain) return {{}, {}, "Instruments path ignored: contains '..'"};
    const std::optional<std::string> location = resolvedPath(*plain);
    if (!location) {
        if (errno == ENAMETOOLONG) return ignoredBecause(RemovalStatus::tooLong);
        // A location that does not exist holds nothing of the product; one closed to the user
        // may, and the note says so.
        if (errno != ENOENT && errno != ENOTDIR) return ignoredBecause(RemovalStatus::unreachable);
        return {};
    }
    const RemovalRoots written = RemovalRoots::current();
    const ResolvedRoot home = resolveHome(written.home);
    const ResolvedRoot prefix = resolvePrefix(written.prefix);
    for (const ResolvedRoot* root : {&home, &prefix})
        if (root->fences(*location)) return ignoredBecause(root->status);
    if (!home.contains(*location) && !prefix.contains(*location))
        return ignoredBecause(RemovalStatus::outside);
    const std::string parent = stringByDeletingLastPathComponent(*location);
    auto below = [&](const ResolvedRoot& root) { return root.contains(parent) && parent != root.path; };
    if (parent.substr(parent.rfind('/') + 1) == ViewController::kProductName &&
        (below(home) || below(prefix)))
        return {parent, {}, nullptr};
    return {*location + "/" + ViewController::kProductName, {}, nullptr};
}

} // namespace

bool GetPrevilegeRights(AuthorizationRef* authRef) {
    if (!authRef) return false;
    if (AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, authRef) != errAuthorizationSuccess)
        return false;
    AuthorizationItem right{kAuthorizationRightExecute, 0, nullptr, 0};
    AuthorizationRights rights{1, &right};
    const AuthorizationFlags flags = kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights |
                                     kAuthorizationFlagPreAuthorize;
    return AuthorizationCopyRights(*authRef, &rights, nullptr, flags, nullptr) == errAuthorizationSuccess;
}

namespace {

bool removeUnderRights(AuthorizationRef& authRef, const char* path, RemovalMode mode, RemovalStatus* status) {
    RemovalStatus result = RemovalStatus::invalid;
    const bool started =
        path && *path == '/' &&
        AuthorizationRemoveWithPrivileges(authRef, path, mode, &result) == errAuthorizationSuccess;
    if (status) *status = started ? result : RemovalStatus::failed;
    return started && result == RemovalStatus::removed;
}

} // namespace

bool deleteFiles(AuthorizationRef& authRef, const char* path, RemovalStatus* status) {
    if (status) *status = RemovalStatus::invalid;
    if (!path || *path != '/') return false;
    // Asked as the user, who may not see what the rights reach: only "nothing there" is taken as
    // removed; any other doubt goes to the remover, which answers for what it did.
    struct stat st {};
    if (::stat(path, &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        if (status) *status = RemovalStatus::removed;
        return true;
    }
    return removeUnderRights(authRef, path, RemovalMode::tree, status);
}

void deleteDirectoryIfEmpty(AuthorizationRef& authRef, const char* path) {
    if (!path || !fileExistsAtPath(path)) return;
    std::optional<std::vector<std::string>> names = contentsOfDirectorySkippingHidden(path);
    // The remover looks again on the folder it opens: the listing here may be of another one by now.
    if (names && names->empty())
        removeUnderRights(authRef, path, RemovalMode::folderWithoutVisibleEntries, nullptr);
}

void reloadPreferences(AuthorizationRef&) {
    // Preferences here live only in their files (no daemon caches them), so nothing is ended.
    reloadPreferenceDaemon();
}

void ViewController::loadView() {
    auto root = std::make_unique<NSView>("window");
    uninstallTitleBG = root->addSubview(std::make_unique<NSView>("uninstallTitleBG"));
    uninstallImage = uninstallTitleBG->addSubview(std::make_unique<NSImageView>("uninstallImage"));
    uninstallTitle = uninstallTitleBG->addSubview(std::make_unique<NSTextField>("uninstallTitle"));

    struct Item {
        NSButton** box;
        NSImageView** icon;
        const char* name;
        const char* title;
        const char* key;
    };
    const Item items[] = {
        {&pluginAU, &pluginAUIcon, "pluginAU", "Audio Unit plug-in", "au"},
        {&pluginVST, &pluginVSTIcon, "pluginVST", "VST plug-in", "vst"},
        {&pluginVST3, &pluginVST3Icon, "pluginVST3", "VST3 plug-in", "vst3"},
        {&pluginAAX, &pluginAAXIcon, "pluginAAX", "AAX plug-in", "aax"},
        {&standalone, &standaloneIcon, "standalone", "Standalone application", "app"},
        {&presets, &presetsIcon, "presets", "User presets", "presets"},
    };
    for (const Item& item : items) {
        *item.box = root->addSubview(
            std::make_unique<NSButton>(item.name, NSButton::Type::switchCheckBox, item.title, item.key));
        NSImageView* icon = root->addSubview(std::make_unique<NSImageView>(std::string(item.name) + "Icon"));
        icon->setImage(NSImage::imageNamed("Removed"));
        icon->setToolTip(std::string(item.title) + " removed");
        icon->setHidden(true);
        *item.icon = icon;
    }
    instrumentsPathIcon = root->addSubview(std::make_unique<NSImageView>("instrumentsPathIcon"));
    instrumentsPathIcon->setImage(NSImage::imageNamed("Ignored"));
    instrumentsPathIcon->setHidden(true);

    auto* uninstall = root->addSubview(
        std::make_unique<NSButton>("uninstall", NSButton::Type::momentaryPush, "Uninstall", "u"));
    uninstall->setAction([this](NSControl* sender) { onUninstall(sender); });
    auto* quit =
        root->addSubview(std::make_unique<NSButton>("quit", NSButton::Type::momentaryPush, "Quit", "q"));
    quit->setAction([this](NSControl* sender) { onQuit(sender); });
    setView(std::move(root));
}

void ViewController::viewDidLoad() {
    NSViewController::viewDidLoad();
    uninstallTitleBG->setWantsLayer(true);
    uninstallTitleBG->setLayerBackgroundColor(NSColor::whiteColor());
    if (std::shared_ptr<NSImage> image = NSImage::imageNamed(kProductName)) uninstallImage->setImage(image);
    char title[kPathBufferSize];
    std::snprintf(title, sizeof title, "Uninstall %s", kProductName);
    uninstallTitle->setStringValue(title);
}

void ViewController::onUninstall(NSControl*) {
    AuthorizationRef authRef = nullptr;
    if (GetPrevilegeRights(&authRef)) removeItems(authRef);
    if (authRef) AuthorizationFree(authRef, kAuthorizationFlagDefaults);
}

void ViewController::onQuit(NSControl*) {
    NSApplication::sharedApplication().terminate(nullptr);
}

void ViewController::removeItems(AuthorizationRef& authRef) {
    PathBuffer path;
    const std::string components = mapLocation("/Library/Audio/Plug-Ins/Components");
    const std::string vst = mapLocation("/Library/Audio/Plug-Ins/VST");
    const std::string vst3 = mapLocation("/Library/Audio/Plug-Ins/VST3");
    const std::string aax = mapLocation("/Library/Application Support/Avid/Audio/Plug-Ins");
    const std::string applications = mapLocation("/Applications/Quorvix");
    const std::string support = mapLocation("/Library/Application Support/Quorvix");
    const std::string documents = documentsFolder();
    // The note tells about this run only.
    if (instrumentsPathIcon) instrumentsPathIcon->setHidden(true);

    if (isTicked(pluginAU)) {
        if (composePath(path, "%s/%s.component", components.c_str(), kProductName) &&
            deleteFiles(authRef, path))
            reveal(pluginAUIcon);
        if (composePath(path, "%s/%s MidiFX.component", components.c_str(), kProductName) &&
            deleteFiles(authRef, path))
            reveal(pluginAUIcon);
    }
    if (isTicked(pluginVST) && composePath(path, "%s/%s.vst", vst.c_str(), kProductName) &&
        deleteFiles(authRef, path))
        reveal(pluginVSTIcon);
    if (isTicked(pluginVST3) && composePath(path, "%s/%s.vst3", vst3.c_str(), kProductName) &&
        deleteFiles(authRef, path))
        reveal(pluginVST3Icon);
    if (isTicked(pluginAAX) && composePath(path, "%s/%s.aaxplugin", aax.c_str(), kProductName) &&
        deleteFiles(authRef, path))
        reveal(pluginAAXIcon);
    if (isTicked(standalone) && composePath(path, "%s/%s", applications.c_str(), kProductName) &&
        deleteFiles(authRef, path))
        reveal(standaloneIcon);
    // The preferences go only with the last program format; the presets have no say in it.
    if (isTicked(pluginAU) && isTicked(pluginVST) && isTicked(pluginVST3) && isTicked(pluginAAX) &&
        isTicked(standalone))
        removePreferences(authRef);
    if (isTicked(presets) && known(documents) &&
        composePath(path, "%s/Quorvix/%s", documents.c_str(), kProductName) && deleteFiles(authRef, path))
        reveal(presetsIcon);
    if (composePath(path, "%s/%s", support.c_str(), kProductName)) deleteFiles(authRef, path);

    // The removals run on their own; give them a moment before judging the folders empty.
    if (sleepFor)
        sleepFor(1);
    else
        ::sleep(1);
    if (composePath(path, "%s", applications.c_str())) deleteDirectoryIfEmpty(authRef, path);
    if (known(documents) && composePath(path, "%s/Quorvix", documents.c_str()))
        deleteDirectoryIfEmpty(authRef, path);
}

void ViewController::removePreferences(AuthorizationRef& authRef) {
    PathBuffer path;
    PathBuffer domain;
    if (!composePath(domain, "com.quorvix.%s", kProductName)) return;
    UserDefaultsSuite defaults(domain);
    if (defaults.objectForKey("InstrumentsPath")) {
        if (std::optional<std::string> stored = defaults.stringForKey("InstrumentsPath")) {
            InstrumentsFolder instruments = productInstrumentsFolder(*stored);
            if (!instruments.path.empty()) {
                RemovalStatus status = RemovalStatus::removed;
                if (!composePath(path, "%s", instruments.path.c_str()))
                    instruments.ignored = RemovalStatus::tooLong;
                else if (!deleteFiles(authRef, path, &status) && isRefusal(status))
                    instruments.ignored = status;
            }
            if (instruments.ignored || instruments.note) {
                const std::string note = instruments.note ? std::string(instruments.note)
                                                          : std::string("Instruments path ignored: ") +
                                                                removalReason(*instruments.ignored);
                if (instrumentsPathIcon) instrumentsPathIcon->setToolTip(note);
                reveal(instrumentsPathIcon);
            }
        }
    }
    if (std::optional<std::string> file = preferencesFile(domain);
        file && composePath(path, "%s", file->c_str()))
        deleteFiles(authRef, path);
    reloadPreferences(authRef);
}
