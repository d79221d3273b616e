#pragma once
// A headless application kit: one window of views (plain views, image views, text fields, push
// buttons and check boxes) owned by its view controller, an application object with its delegate,
// and a terminal front-end that shows the window to a person and presses its controls. Tests drive
// the same objects directly. Main thread only.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qxsys {

using NSInteger = long;
enum : NSInteger { NSControlStateValueMixed = -1, NSControlStateValueOff = 0, NSControlStateValueOn = 1 };

struct NSColor {
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    static NSColor whiteColor() { return {255, 255, 255, 255}; }
    bool operator==(const NSColor&) const = default;
};

// Where named images are found: an explicit root, else $QX_RESOURCE_DIR, else the Resources
// folder beside the program's folder (<dir>/../Resources). An empty path drops the explicit root.
void setApplicationResourceRoot(std::string path);
std::string applicationResourceRoot();

class NSImage {
public:
    // "<resource root>/<name>.png" when that is a regular file; null otherwise (and for a name
    // that cannot be one file name).
    static std::shared_ptr<NSImage> imageNamed(std::string_view name);
    const std::string& name() const { return imageName; }
    const std::string& path() const { return file; }

private:
    std::string imageName;
    std::string file;
};

class NSView {
public:
    explicit NSView(std::string identifier = {}) : ident(std::move(identifier)) {}
    virtual ~NSView() = default;
    NSView(const NSView&) = delete;
    NSView& operator=(const NSView&) = delete;

    const std::string& identifier() const { return ident; }
    void setHidden(bool hide) { hidden = hide; }
    bool isHidden() const { return hidden; }
    void setWantsLayer(bool wants);
    bool wantsLayer() const { return layerBacked; }
    // Only a layer-backed view has a layer to colour; false otherwise.
    bool setLayerBackgroundColor(NSColor colour);
    std::optional<NSColor> layerBackgroundColor() const { return layerColour; }
    void setToolTip(std::string text) { tip = std::move(text); }
    const std::string& toolTip() const { return tip; }

    // The view owns its subviews; the raw pointer returned stays valid as long as this view.
    template <class View> View* addSubview(std::unique_ptr<View> view) {
        View* raw = view.get();
        raw->parent = this;
        children.push_back(std::move(view));
        return raw;
    }
    const std::vector<std::unique_ptr<NSView>>& subviews() const { return children; }
    NSView* superview() const { return parent; }
    // This view and all below it, depth first, in the order they were added.
    void visit(const std::function<void(NSView&)>& visitor);

private:
    std::string ident;
    bool hidden = false;
    bool layerBacked = false;
    std::optional<NSColor> layerColour;
    std::string tip;
    NSView* parent = nullptr;
    std::vector<std::unique_ptr<NSView>> children;
};

class NSImageView : public NSView {
public:
    using NSView::NSView;
    void setImage(std::shared_ptr<NSImage> picture) { img = std::move(picture); }
    const std::shared_ptr<NSImage>& image() const { return img; }

private:
    std::shared_ptr<NSImage> img;
};

class NSTextField : public NSView {
public:
    using NSView::NSView;
    void setStringValue(std::string text) { value = std::move(text); }
    const std::string& stringValue() const { return value; }

private:
    std::string value;
};

class NSControl : public NSView {
public:
    using Action = std::function<void(NSControl* sender)>;
    using NSView::NSView;
    void setAction(Action a) { action = std::move(a); }
    // Sends the action to its target; false when the control has none.
    bool sendAction();

private:
    Action action;
};

class NSButton : public NSControl {
public:
    enum class Type { momentaryPush, switchCheckBox };
    // The key equivalent is the key that presses the button from the keyboard (and the terminal).
    NSButton(std::string identifier, Type type, std::string title, std::string keyEquivalent = {})
        : NSControl(std::move(identifier)), kind(type), label(std::move(title)),
          key(std::move(keyEquivalent)) {}

    Type buttonType() const { return kind; }
    const std::string& title() const { return label; }
    const std::string& keyEquivalent() const { return key; }
    NSInteger state() const { return value; }
    void setState(NSInteger state) { value = state; }
    // A click: a check box goes to on from any state but on, and to off from on; then the action.
    void performClick();

private:
    Type kind;
    std::string label;
    std::string key;
    NSInteger value = NSControlStateValueOff;
};

class NSViewController {
public:
    virtual ~NSViewController() = default;
    // Makes the view tree; the default is one empty view.
    virtual void loadView();
    // Called once, right after loadView.
    virtual void viewDidLoad() {}
    // The view, loaded on first use.
    NSView* view();
    bool isViewLoaded() const { return root != nullptr; }

protected:
    void setView(std::unique_ptr<NSView> view) { root = std::move(view); }

private:
    std::unique_ptr<NSView> root;
};

class NSWindow {
public:
    NSWindow(std::string title, std::unique_ptr<NSViewController> controller)
        : name(std::move(title)), content(std::move(controller)) {}
    const std::string& title() const { return name; }
    NSViewController* contentViewController() const { return content.get(); }
    NSView* contentView() const { return content ? content->view() : nullptr; }

private:
    std::string name;
    std::unique_ptr<NSViewController> content;
};

class NSApplicationDelegate {
public:
    virtual ~NSApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() {}
    virtual void applicationWillTerminate() {}
    virtual bool applicationSupportsSecureRestorableState() { return false; }
};

class NSApplication {
public:
    static NSApplication& sharedApplication();

    // The delegate is not owned.
    void setDelegate(NSApplicationDelegate* d) { appDelegate = d; }
    NSApplicationDelegate* delegate() const { return appDelegate; }
    // Marks the application running and tells the delegate.
    void finishLaunching();
    // Tells the delegate and ends the loop; returns (the caller's loop then stops).
    void terminate(void* sender);
    bool isRunning() const { return running; }

private:
    NSApplicationDelegate* appDelegate = nullptr;
    bool running = false;
};

// Shows the window on a terminal and works its controls until the application terminates or the
// input ends. Arguments: "--tick KEY[,KEY...]" turns check boxes on by key equivalent ("all" for
// every one), "--press KEY" presses a button after the ticks and ends the session, "--list" only
// shows the window, "--help". Without "--press" it reads lines: numbers toggle check boxes, a
// button's key presses it. After each press it names the image views that the press revealed.
// Returns the exit status (2 for unusable arguments).
int runTerminalSession(NSWindow& window, const std::vector<std::string>& args, std::istream& in,
                       std::ostream& out);

// Builds the window with its controller, launches the application with the delegate and runs the
// terminal session on standard input and output.
int NSApplicationMain(int argc, char** argv, NSApplicationDelegate& delegate, const std::string& windowTitle,
                      std::unique_ptr<NSViewController> controller);

} // namespace qxsys
