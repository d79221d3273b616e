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
InstrumentsFolder productInstrumentsFolder(const std::string& stored, const RemovalRoots& roots) {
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
    const ResolvedRoot home = resolveHome(roots.home);
    const ResolvedRoot prefix = resolvePrefix(roots.prefix);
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

constexpr const char* kDomainFormat = "com.quorvix.%s";

// The stored instruments location, as the roots' preferences hold it (any value: the user-defaults
// suite's object).
std::optional<PrefValue> storedInstrumentsValue(const RemovalRoots& roots) {
    PathBuffer domain;
    if (roots.preferences.empty() || !composePath(domain, kDomainFormat, ViewController::kProductName))
        return std::nullopt;
    return prefsCopyValueFromFile("InstrumentsPath", roots.preferences + "/" + domain + ".plist",
                                  roots.askingUser);
}

// Text values only; a text holding a NUL byte cannot be a path.
std::optional<std::string> storedInstrumentsPath(const RemovalRoots& roots) {
    std::optional<PrefValue> value = storedInstrumentsValue(roots);
    if (!value || value->type != PrefValue::Type::text || value->text.find('\0') != std::string::npos)
        return std::nullopt;
    return value->text;
}

using Resolved = std::variant<RemovalTarget, RemovalStatus>;

Resolved resolvedInstruments(const RemovalRoots& roots) {
    const std::optional<std::string> stored = storedInstrumentsPath(roots);
    if (!stored) return RemovalStatus::removed; // nothing stored: nothing to take
    const InstrumentsFolder folder = productInstrumentsFolder(*stored, roots);
    if (folder.ignored) return *folder.ignored;
    if (folder.note) return RemovalStatus::invalid;
    if (folder.path.empty()) return RemovalStatus::removed;
    PathBuffer path;
    if (!composePath(path, "%s", folder.path.c_str())) return RemovalStatus::tooLong;
    return RemovalTarget{path, RemovalMode::tree};
}

// Every request name, in the order a run asks for them.
constexpr const char* kEntries[] = {"au",      "au-midifx", "vst",         "vst3",
                                    "aax",     "app",       "instruments", "preferences",
                                    "presets", "support",   "app-folder",  "presets-folder"};

// Where the entry lies under the roots; nothing when it names no place there.
std::optional<std::string> entryPath(const char* request, const RemovalRoots& roots) {
    const Resolved found = resolveProductEntry(request, roots);
    if (const RemovalTarget* target = std::get_if<RemovalTarget>(&found)) return target->path;
    return std::nullopt;
}

// The entry that lies at the path under the roots, taken in this mode.
const char* entryAt(const char* path, RemovalMode mode, const RemovalRoots& roots) {
    for (const char* request : kEntries) {
        const Resolved found = resolveProductEntry(request, roots);
        const RemovalTarget* target = std::get_if<RemovalTarget>(&found);
        if (target && target->mode == mode && target->path == path) return request;
    }
    return nullptr;
}

} // namespace

std::variant<RemovalTarget, RemovalStatus> resolveProductEntry(std::string_view request,
                                                               const RemovalRoots& roots) {
    const char* product = ViewController::kProductName;
    const Locations from{roots.prefix, roots.documents};
    // The places the entries lie in. One the platform could not name ("" without a home) must not
    // turn a template into a path below "/", and none is taken relative.
    auto absolute = [](const std::string& folder) { return !folder.empty() && folder.front() == '/'; };
    struct Entry {
        std::string_view name;
        const char* folder;
        const char* format; // the folder, then the product's name
        RemovalMode mode;
    };
    static const Entry entries[] = {
        {"au", "/Library/Audio/Plug-Ins/Components", "%s/%s.component", RemovalMode::tree},
        {"au-midifx", "/Library/Audio/Plug-Ins/Components", "%s/%s MidiFX.component", RemovalMode::tree},
        {"vst", "/Library/Audio/Plug-Ins/VST", "%s/%s.vst", RemovalMode::tree},
        {"vst3", "/Library/Audio/Plug-Ins/VST3", "%s/%s.vst3", RemovalMode::tree},
        {"aax", "/Library/Application Support/Avid/Audio/Plug-Ins", "%s/%s.aaxplugin", RemovalMode::tree},
        {"app", "/Applications/Quorvix", "%s/%s", RemovalMode::tree},
        {"presets", "~/Documents", "%s/Quorvix/%s", RemovalMode::tree},
        {"support", "/Library/Application Support/Quorvix", "%s/%s", RemovalMode::tree},
        {"app-folder", "/Applications/Quorvix", "%s", RemovalMode::folderWithoutVisibleEntries},
        {"presets-folder", "~/Documents", "%s/Quorvix", RemovalMode::folderWithoutVisibleEntries},
    };
    if (request == "instruments") return resolvedInstruments(roots);
    PathBuffer path;
    if (request == "preferences") {
        if (!absolute(roots.preferences)) return RemovalStatus::homeUnresolved;
        if (!composePath(path, "%s/com.quorvix.%s.plist", roots.preferences.c_str(), product))
            return RemovalStatus::tooLong;
        return RemovalTarget{path, RemovalMode::tree};
    }
    for (const Entry& entry : entries) {
        if (entry.name != request) continue;
        const std::string folder = mapLocation(entry.folder, from);
        if (!absolute(folder))
            return entry.folder[0] == '~' ? RemovalStatus::homeUnresolved : RemovalStatus::prefixUnresolved;
        if (!composePath(path, entry.format, folder.c_str(), product)) return RemovalStatus::tooLong;
        return RemovalTarget{path, entry.mode};
    }
    return RemovalStatus::refused;
}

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

bool removeUnderRights(AuthorizationRef& authRef, const char* request, RemovalStatus* status) {
    RemovalStatus result = RemovalStatus::refused;
    const bool started = request && AuthorizationRemoveWithPrivileges(authRef, request, resolveProductEntry,
                                                                      &result) == errAuthorizationSuccess;
    if (status) *status = !request ? RemovalStatus::refused : started ? result : RemovalStatus::failed;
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
    // Only the entry's name goes to the rights: the other side finds the place itself.
    return removeUnderRights(authRef, entryAt(path, RemovalMode::tree, AuthorizationRemovalRoots(authRef)),
                             status);
}

void deleteDirectoryIfEmpty(AuthorizationRef& authRef, const char* path) {
    if (!path || !fileExistsAtPath(path)) return;
    std::optional<std::vector<std::string>> names = contentsOfDirectorySkippingHidden(path);
    // The remover looks again on the folder it opens: the listing here may be of another one by now.
    if (names && names->empty())
        removeUnderRights(
            authRef,
            entryAt(path, RemovalMode::folderWithoutVisibleEntries, AuthorizationRemovalRoots(authRef)),
            nullptr);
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
    // Each item is one of the product's entries, looked for where the removal will take it.
    const RemovalRoots roots = AuthorizationRemovalRoots(authRef);
    auto remove = [&](const char* request) {
        const std::optional<std::string> path = entryPath(request, roots);
        return path && deleteFiles(authRef, path->c_str());
    };
    // The note tells about this run only.
    if (instrumentsPathIcon) instrumentsPathIcon->setHidden(true);

    if (isTicked(pluginAU)) {
        if (remove("au")) reveal(pluginAUIcon);
        if (remove("au-midifx")) reveal(pluginAUIcon);
    }
    if (isTicked(pluginVST) && remove("vst")) reveal(pluginVSTIcon);
    if (isTicked(pluginVST3) && remove("vst3")) reveal(pluginVST3Icon);
    if (isTicked(pluginAAX) && remove("aax")) reveal(pluginAAXIcon);
    if (isTicked(standalone) && remove("app")) reveal(standaloneIcon);
    // The preferences go only with the last program format; the presets have no say in it.
    if (isTicked(pluginAU) && isTicked(pluginVST) && isTicked(pluginVST3) && isTicked(pluginAAX) &&
        isTicked(standalone))
        removePreferences(authRef, roots);
    if (isTicked(presets) && remove("presets")) reveal(presetsIcon);
    remove("support");

    // The removals run on their own; give them a moment before judging the folders empty.
    if (sleepFor)
        sleepFor(1);
    else
        ::sleep(1);
    for (const char* folder : {"app-folder", "presets-folder"})
        if (const std::optional<std::string> path = entryPath(folder, roots))
            deleteDirectoryIfEmpty(authRef, path->c_str());
}

void ViewController::removePreferences(AuthorizationRef& authRef, const RemovalRoots& roots) {
    PathBuffer path;
    // The suite read is the one the removal reads: the preferences of the roots it takes.
    if (storedInstrumentsValue(roots)) {
        if (std::optional<std::string> stored = storedInstrumentsPath(roots)) {
            InstrumentsFolder instruments = productInstrumentsFolder(*stored, roots);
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
    if (const std::optional<std::string> file = entryPath("preferences", roots))
        deleteFiles(authRef, file->c_str());
    reloadPreferences(authRef);
}
