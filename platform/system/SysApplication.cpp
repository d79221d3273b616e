/*
 * Implements a headless view tree and its application object, with a terminal front-end over them.
 * Named images are looked up under a resource root taken from an explicit setting, then an
 * environment variable, then the program's own location. The terminal session walks the window's
 * views to list text fields, numbered check boxes and keyed push buttons. It ticks and presses
 * them from arguments or input lines, and reports any image views that a press reveals.
 * NSApplicationMain loads the window's view, launches the shared application, runs the session and
 * terminates.
 */
#include "SysApplication.h"

#include "SysPaths.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <sys/stat.h>

namespace qxsys {

namespace {

std::string explicitResourceRoot;

// showWindow and runTerminalSession both number check boxes in this depth-first order, so a
// printed number N selects boxes[N - 1].
std::vector<NSButton*> buttonsOf(NSView* root, NSButton::Type type) {
    std::vector<NSButton*> found;
    if (!root) return found;
    root->visit([&](NSView& v) {
        if (auto* b = dynamic_cast<NSButton*>(&v); b && b->buttonType() == type) found.push_back(b);
    });
    return found;
}

std::vector<NSImageView*> imageViewsOf(NSView* root) {
    std::vector<NSImageView*> found;
    if (root)
        root->visit([&](NSView& v) {
            if (auto* iv = dynamic_cast<NSImageView*>(&v)) found.push_back(iv);
        });
    return found;
}

// "a,,b" gives {"a", "b"}: empty parts are dropped.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream s(text);
    for (std::string part; std::getline(s, part, ',');)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// Hidden text fields are skipped; check boxes and push buttons are listed whether hidden or not.
void showWindow(NSWindow& window, std::ostream& out) {
    NSView* root = window.contentView();
    out << window.title() << "\n";
    if (!root) return;
    root->visit([&](NSView& v) {
        if (auto* text = dynamic_cast<NSTextField*>(&v); text && !text->isHidden())
            out << "  " << text->stringValue() << "\n";
    });
    int number = 0;
    for (NSButton* box : buttonsOf(root, NSButton::Type::switchCheckBox)) {
        out << "  " << ++number << " [" << (box->state() == NSControlStateValueOn ? 'x' : ' ') << "] "
            << box->title();
        if (!box->keyEquivalent().empty()) out << " (" << box->keyEquivalent() << ")";
        out << "\n";
    }
    for (NSButton* button : buttonsOf(root, NSButton::Type::momentaryPush))
        out << "  " << button->keyEquivalent() << ": " << button->title() << "\n";
}

// Presses the button and names the image views that went from hidden to shown.
void pressAndReport(NSView* root, NSButton& button, std::ostream& out) {
    // Visibility is recorded before the click because the button's action may show or hide image
    // views; wasHidden stays parallel to images.
    std::vector<NSImageView*> images = imageViewsOf(root);
    std::vector<bool> wasHidden;
    for (NSImageView* iv : images) wasHidden.push_back(iv->isHidden());
    button.performClick();
    int revealed = 0;
    for (size_t i = 0; i < images.size(); ++i)
        if (wasHidden[i] && !images[i]->isHidden()) {
            const std::string& label =
                images[i]->toolTip().empty() ? images[i]->identifier() : images[i]->toolTip();
            out << "  shown: " << label << "\n";
            ++revealed;
        }
    // The note is left out when the application is not running, as after a press that terminated
    // it.
    if (revealed == 0 && NSApplication::sharedApplication().isRunning()) out << "  nothing new shown\n";
}

NSButton* buttonWithKey(NSView* root, const std::string& key) {
    for (NSButton* b : buttonsOf(root, NSButton::Type::momentaryPush))
        if (!key.empty() && b->keyEquivalent() == key) return b;
    return nullptr;
}

std::string programResourceRoot() {
    std::error_code ec;
    // Reads the Linux /proc/self/exe link; for <dir>/bin/prog the root is <dir>/Resources, and an
    // unreadable link gives an empty string.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return (exe.parent_path().parent_path() / "Resources").string();
}

} // namespace

void setApplicationResourceRoot(std::string path) {
    explicitResourceRoot = std::move(path);
}

std::string applicationResourceRoot() {
    if (!explicitResourceRoot.empty()) return explicitResourceRoot;
    // An unset or empty variable falls through to the program's location.
    if (const char* env = std::getenv("QX_RESOURCE_DIR"); env && *env) return env;
    return programResourceRoot();
}

std::shared_ptr<NSImage> NSImage::imageNamed(std::string_view name) {
    // A name that isSafeComponent rejects gives null before any path is built.
    if (!isSafeComponent(name)) return nullptr;
    std::string root = applicationResourceRoot();
    if (root.empty()) return nullptr;
    std::string file = root + "/" + std::string(name) + ".png";
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    auto image = std::make_shared<NSImage>();
    image->imageName = std::string(name);
    image->file = std::move(file);
    return image;
}

void NSView::setWantsLayer(bool wants) {
    layerBacked = wants;
    // Turning the layer off also drops its colour, so turning it on again starts with no colour.
    if (!wants) layerColour.reset();
}

bool NSView::setLayerBackgroundColor(NSColor colour) {
    if (!layerBacked) return false;
    layerColour = colour;
    return true;
}

void NSView::visit(const std::function<void(NSView&)>& visitor) {
    visitor(*this);
    for (const std::unique_ptr<NSView>& child : children) child->visit(visitor);
}

bool NSControl::sendAction() {
    if (!action) return false;
    action(this);
    return true;
}

void NSButton::performClick() {
    if (kind == Type::switchCheckBox)
        value = value == NSControlStateValueOn ? NSControlStateValueOff : NSControlStateValueOn;
    sendAction();
}

void NSViewController::loadView() {
    setView(std::make_unique<NSView>());
}

NSView* NSViewController::view() {
    if (!root) {
        loadView();
        // If an overriding loadView sets no view, an empty one is put in its place, so root is
        // non-null afterwards and viewDidLoad runs only once.
        if (!root) setView(std::make_unique<NSView>());
        viewDidLoad();
    }
    return root.get();
}

NSApplication& NSApplication::sharedApplication() {
    static NSApplication app;
    return app;
}

void NSApplication::finishLaunching() {
    running = true;
    if (appDelegate) appDelegate->applicationDidFinishLaunching();
}

void NSApplication::terminate(void*) {
    // Calling terminate before finishLaunching, or a second time, does nothing; the delegate is
    // told while isRunning is still true.
    if (!running) return;
    if (appDelegate) appDelegate->applicationWillTerminate();
    running = false;
}

int runTerminalSession(NSWindow& window, const std::vector<std::string>& args, std::istream& in,
                       std::ostream& out) {
    NSApplication& app = NSApplication::sharedApplication();
    NSView* root = window.contentView();
    std::vector<NSButton*> boxes = buttonsOf(root, NSButton::Type::switchCheckBox);
    std::vector<std::string> ticks;
    std::string press;
    bool listOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A trailing --tick or --press with no value fails this test and is reported as an unknown
        // argument with status 2; a later --press replaces an earlier one.
        if ((a == "--tick" || a == "--press") && i + 1 < args.size()) {
            if (a == "--tick")
                for (std::string& key : splitList(args[++i])) ticks.push_back(std::move(key));
            else
                press = args[++i];
        } else if (a == "--list") {
            listOnly = true;
        } else if (a == "--help" || a == "-h") {
            out << "usage: [--tick KEY[,KEY...]|all] [--press KEY] [--list]\n";
            // --help returns at once, so arguments after it are not checked.
            showWindow(window, out);
            return 0;
        } else {
            out << "unknown argument: " << a << "\n";
            return 2;
        }
    }
    for (const std::string& key : ticks) {
        bool matched = false;
        for (NSButton* box : boxes)
            if (key == "all" || box->keyEquivalent() == key) {
                box->setState(NSControlStateValueOn);
                matched = true;
            }
        if (!matched) {
            out << "no check box has the key " << key << "\n";
            return 2;
        }
    }
    showWindow(window, out);
    // --list shows the ticked state and returns without terminating; NSApplicationMain terminates
    // afterwards.
    if (listOnly) return 0;
    if (!press.empty()) {
        NSButton* button = buttonWithKey(root, press);
        if (!button) {
            out << "no button has the key " << press << "\n";
            return 2;
        }
        out << "pressed: " << button->title() << "\n";
        pressAndReport(root, *button, out);
        app.terminate(nullptr);
        return 0;
    }
    out << "Type box numbers to tick or untick them, or a button's key.\n";
    std::string line;
    // Stops when an action has terminated the application or the input ends; the prompt is written
    // before each read.
    while (app.isRunning() && (out << "> " << std::flush) && std::getline(in, line)) {
        std::stringstream words(line);
        for (std::string word; words >> word && app.isRunning();) {
            char* end = nullptr;
            long n = std::strtol(word.c_str(), &end, 10);
            // A word counts as a box number only when all of it parses and it lies in
            // 1..boxes.size(); otherwise, as with "9" when there are three boxes, or "2x", it is
            // tried as a button key.
            if (end && *end == '\0' && n >= 1 && static_cast<size_t>(n) <= boxes.size()) {
                boxes[static_cast<size_t>(n - 1)]->performClick();
            } else if (NSButton* button = buttonWithKey(root, word)) {
                pressAndReport(root, *button, out);
            } else {
                out << "  unknown: " << word << "\n";
            }
        }
        if (app.isRunning()) showWindow(window, out);
    }
    // At the end of input, the newline finishes the pending prompt line before terminating.
    if (app.isRunning()) {
        out << "\n";
        app.terminate(nullptr);
    }
    return 0;
}

int NSApplicationMain(int argc, char** argv, NSApplicationDelegate& delegate, const std::string& windowTitle,
                      std::unique_ptr<NSViewController> controller) {
    NSApplication& app = NSApplication::sharedApplication();
    app.setDelegate(&delegate);
    NSWindow window(windowTitle, std::move(controller));
    // Loads the view tree now, so viewDidLoad runs before the delegate's
    // applicationDidFinishLaunching.
    window.contentView();
    app.finishLaunching();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    int status = runTerminalSession(window, args, std::cin, std::cout);
    // Does nothing if the session already terminated; the delegate is then cleared because the
    // application does not own it.
    app.terminate(nullptr);
    app.setDelegate(nullptr);
    return status;
}

} // namespace qxsys
