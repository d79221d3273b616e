#pragma once
// The uninstaller's window: six check boxes for what to remove, a success icon beside each, and
// the uninstall and quit buttons. A run asks once for administrator rights and removes every
// ticked item under them through the one remover (qxsys::removeEntry), which follows no link and
// hands no path to a shell or a tool. All of it runs on the main thread.
//
// Under the rights only the product's own entries go, each asked for by its name: the side that
// holds the rights (this process as root, or this program started again as the helper) finds
// where the entry lies from roots it decides itself, and refuses any other request.
//
// The stored instruments location is outside input: only the product's own folder inside it is
// removed, and only when the location lies in the home folder or the install prefix once its
// links are resolved. Otherwise a note in the window says why it was left alone.
#include "SysApplication.h"
#include "SysAuthorization.h"

#include <cstddef>
#include <functional>
#include <string_view>
#include <variant>

// The product's own entries by the names their requests carry: "au", "au-midifx", "vst", "vst3",
// "aax", "app", "instruments", "preferences", "presets", "support", and the two maker folders
// taken only when they hold nothing visible, "app-folder" and "presets-folder". Where each lies
// under the roots (the instruments folder as the roots' preferences store it); refused for any
// other name. This is the program's qxsys::RemovalResolver.
std::variant<qxsys::RemovalTarget, qxsys::RemovalStatus>
resolveProductEntry(std::string_view request, const qxsys::RemovalRoots& roots);

// Asks for the administrator right into authRef (created here; the caller frees it when set).
bool GetPrevilegeRights(qxsys::AuthorizationRef* authRef);
// Removes the path under the rights and waits for it; true when it is gone, or when nothing exists
// there. Only a path where one of the product's entries lies, as the side that holds the rights
// places it (qxsys::AuthorizationRemovalRoots), is asked for, by the entry's name; any other is
// refused (false, *status says why).
bool deleteFiles(qxsys::AuthorizationRef& authRef, const char* path, qxsys::RemovalStatus* status = nullptr);
// Removes the folder when it holds nothing but hidden files; a folder that cannot be listed stays.
void deleteDirectoryIfEmpty(qxsys::AuthorizationRef& authRef, const char* path);
// Asks the platform to drop preferences it holds in memory, so the removed file stays removed.
void reloadPreferences(qxsys::AuthorizationRef& authRef);

class ViewController : public qxsys::NSViewController {
public:
    static constexpr const char* kProductName = "Tessaly2";
    // Composed paths never exceed this; one that would is skipped, not shortened.
    static constexpr size_t kPathBufferSize = 256;

    // The window's layout; the icons start hidden so that showing one reports a success.
    void loadView() override;
    void viewDidLoad() override;

    void onUninstall(qxsys::NSControl* sender);
    void onQuit(qxsys::NSControl* sender);

    // The wait between the last removal and the empty-folder checks (tests record it).
    void setSleepFunction(std::function<void(unsigned seconds)> sleeper) { sleepFor = std::move(sleeper); }

    // Outlets: the views belong to the layout.
    qxsys::NSView* uninstallTitleBG = nullptr;
    qxsys::NSImageView* uninstallImage = nullptr;
    qxsys::NSTextField* uninstallTitle = nullptr;
    qxsys::NSButton* pluginAU = nullptr;
    qxsys::NSButton* pluginVST = nullptr;
    qxsys::NSButton* pluginVST3 = nullptr;
    qxsys::NSButton* pluginAAX = nullptr;
    qxsys::NSButton* standalone = nullptr;
    qxsys::NSButton* presets = nullptr;
    qxsys::NSImageView* pluginAUIcon = nullptr;
    qxsys::NSImageView* pluginVSTIcon = nullptr;
    qxsys::NSImageView* pluginVST3Icon = nullptr;
    qxsys::NSImageView* pluginAAXIcon = nullptr;
    qxsys::NSImageView* standaloneIcon = nullptr;
    qxsys::NSImageView* presetsIcon = nullptr;
    // Revealed, with the reason as its tool tip, when the instruments location was ignored.
    qxsys::NSImageView* instrumentsPathIcon = nullptr;

private:
    void removeItems(qxsys::AuthorizationRef& authRef);
    void removePreferences(qxsys::AuthorizationRef& authRef, const qxsys::RemovalRoots& roots);

    std::function<void(unsigned)> sleepFor;
};
