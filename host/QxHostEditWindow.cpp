#include "QxHostEditWindow.h"

#include "QxHostStateFile.h"
#include "QxHostText.h"
#include "QxHostThreadCheck.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

// the editor's base size, which a zoom scales
constexpr int kBaseWidth = 2048, kBaseHeight = 1440;
constexpr int kBlockFrames = 512;
constexpr int kTurnMs = 15;

} // namespace

QxHostEditWindow::QxHostEditWindow(QxHostInstance& inst) : instance(inst) {}

QxHostEditWindow::~QxHostEditWindow() {
    close();
}

bool QxHostEditWindow::open(const std::string& displayName, const std::string& title, double zoom,
                            std::string& error) {
    QxHostThreadCheck::expectMain("QxHostEditWindow::open");
    const char* name = displayName.empty() ? std::getenv("DISPLAY") : displayName.c_str();
    if (!name || !*name) {
        error = "no X display: DISPLAY is not set (edit needs a desktop or an X server)";
        return false;
    }
    display = XOpenDisplay(name);
    if (!display) {
        error = std::string("cannot open the X display '") + name + "' named by DISPLAY";
        return false;
    }
    windowWidth = zoom > 0 ? int(kBaseWidth * zoom + 0.5) : kBaseWidth;
    windowHeight = zoom > 0 ? int(kBaseHeight * zoom + 0.5) : kBaseHeight;
    const int screen = DefaultScreen(display);
    topWindow = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, unsigned(windowWidth),
                                    unsigned(windowHeight), 0, BlackPixel(display, screen),
                                    BlackPixel(display, screen));
    // The plug-in's window passes on the keys it does not take (the host's shortcuts).
    XSelectInput(display, topWindow, KeyPressMask | StructureNotifyMask);
    setTitle(title);
    XClassHint hint;
    char resName[] = "tessaly2-host", resClass[] = "Tessaly2";
    hint.res_name = resName;
    hint.res_class = resClass;
    XSetClassHint(display, topWindow, &hint);
    protocolsAtom = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    deleteAtom = deleteWindow;
    XSetWMProtocols(display, topWindow, &deleteWindow, 1);

    parent = std::make_unique<qxsys::SysParentView>(topWindow, windowWidth, windowHeight);
    // A window sized by its host: the editor chooses the zoom step that fits it on its first drawing.
    if (zoom > 0) parent->putInWindow(VSTGUI::CRect(0, 0, windowWidth, windowHeight));
    instance.viewContainer().setParentView(parent.get());
    if (!instance.openView(error)) {
        close();
        return false;
    }
    // Without a zoom the window takes the editor's size; with one the editor answers the window.
    sizeRequestsSeen = instance.viewContainer().sizeRequests();
    if (zoom <= 0) followViewSize(true);
    XMapWindow(display, topWindow);
    XFlush(display);
    return true;
}

unsigned long QxHostEditWindow::viewWindow() const {
    if (!parent) return 0;
    for (const qxsys::SysNativeView* view : parent->subviews())
        if (view->x11Window()) return view->x11Window();
    return 0;
}

void QxHostEditWindow::followViewSize(bool force) {
    QxHostViewContainer& container = instance.viewContainer();
    const uint64_t requests = container.sizeRequests();
    if (!force && requests == sizeRequestsSeen) return;
    sizeRequestsSeen = requests;
    AAX_Point size;
    if (!instance.viewSize(size) || size.horz < 1 || size.vert < 1) return;
    // Only the newest request counts, and only while the editor still has that size: one it made
    // for a window size it has answered again since is over.
    const AAX_Point asked = container.size();
    if (!force && (asked.horz != size.horz || asked.vert != size.vert)) return;
    const int width = int(size.horz), height = int(size.vert);
    // The request answers the window size the editor last saw; a window sized since (by the user,
    // whose size is newer) is answered anew. The server is held between the look and the resize,
    // so no resize of the user's can come between them.
    XGrabServer(display);
    Window root = 0;
    int x = 0, y = 0;
    unsigned shownWidth = 0, shownHeight = 0, border = 0, depth = 0;
    const bool current =
        force ||
        (XGetGeometry(display, topWindow, &root, &x, &y, &shownWidth, &shownHeight, &border, &depth) &&
         int(shownWidth) == parent->followedWidth() && int(shownHeight) == parent->followedHeight());
    // Asked again even at the size last seen: the user's resize may not have reached this
    // connection yet.
    if (current) XResizeWindow(display, topWindow, unsigned(width), unsigned(height));
    XUngrabServer(display);
    XFlush(display);
    if (!current) return;
    windowWidth = width;
    windowHeight = height;
    parent->setFrameSize(width, height);
}

QxHostEditWindow::Request QxHostEditWindow::handleEvents() {
    Request request = Request::kNone;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && Atom(event.xclient.message_type) == protocolsAtom &&
            Atom(event.xclient.data.l[0]) == deleteAtom) {
            request = Request::kClose;
        } else if (event.type == ConfigureNotify && event.xconfigure.window == Window(topWindow)) {
            // sized by the user or the window manager: the view it lends is that size now
            windowWidth = event.xconfigure.width;
            windowHeight = event.xconfigure.height;
            if (parent) parent->setFrameSize(windowWidth, windowHeight);
        } else if (event.type == KeyPress) {
            const KeySym key = XLookupKeysym(&event.xkey, 0);
            if (key == XK_s && (event.xkey.state & ControlMask) && request == Request::kNone)
                request = Request::kSave;
        }
    }
    return request;
}

QxHostEditWindow::Request QxHostEditWindow::turn(int waitMs) {
    if (!display) return Request::kClose;
    XFlush(display);
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    if (waitMs > 0 && !XPending(display)) poll(&fd, 1, waitMs);
    const Request request = handleEvents();
    instance.pump();
    std::string error;
    if (instance.hasView()) instance.runViewTimer(error);
    followViewSize(false);
    XFlush(display);
    return request;
}

void QxHostEditWindow::setTitle(const std::string& title) {
    if (!display) return;
    Xutf8SetWMProperties(display, topWindow, title.c_str(), title.c_str(), nullptr, 0, nullptr, nullptr,
                         nullptr);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, topWindow, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    XFlush(display);
}

void QxHostEditWindow::close() {
    // The plug-in's window goes before the window it lives in.
    if (instance.hasView()) instance.closeView();
    instance.viewContainer().setParentView(nullptr);
    parent.reset();
    if (!display) return;
    if (topWindow) XDestroyWindow(display, topWindow);
    topWindow = 0;
    XCloseDisplay(display);
    display = nullptr;
}

std::string qxHostEditTitle(const std::string& stateFile) {
    return "Tessaly2 \u2014 " + std::filesystem::path(stateFile).filename().string();
}

namespace {

bool saveState(QxHostInstance& instance, const std::string& path, bool quiet, bool closing) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!instance.getState(bytes, error) || !QxHostStateFile::writeBytes(path, bytes, error)) {
        std::fprintf(stderr, "tessaly2-host: the state was not saved: %s (%s)\n",
                     qxHostOneLine(error).c_str(),
                     closing ? "close the window again to quit without saving" : "the window stays open");
        return false;
    }
    if (!quiet) std::fprintf(stderr, "tessaly2-host: saved the state to %s\n", qxHostOneLine(path).c_str());
    return true;
}

} // namespace

int qxHostEdit(QxHost& host, const QxHostEditSettings& settings) {
    std::string error;
    host.transport().setSampleRate(44100);
    host.transport().setTempo(settings.tempo);
    auto instance = host.createInstance(2, error);
    if (!instance) {
        std::fprintf(stderr, "tessaly2-host: %s\n", qxHostOneLine(error).c_str());
        return 1;
    }
    std::error_code exists;
    if (std::filesystem::exists(settings.stateFile, exists)) {
        std::vector<uint8_t> bytes;
        QxHostStateInfo info;
        if (!QxHostStateFile::readBytes(settings.stateFile, bytes, error) ||
            !QxHostStateFile::inspect(bytes.data(), bytes.size(), info, error) ||
            !instance->setState(bytes, error)) {
            std::fprintf(stderr, "tessaly2-host: bad state '%s': %s\n",
                         qxHostOneLine(settings.stateFile).c_str(), qxHostOneLine(error).c_str());
            return 1;
        }
        instance->pump();
    } else if (!settings.quiet) {
        std::fprintf(stderr,
                     "tessaly2-host: %s does not exist yet: a new instance, saved there on Control+S "
                     "or when the window closes\n",
                     qxHostOneLine(settings.stateFile).c_str());
    }

    QxHostEditWindow window(*instance);
    if (!window.open(std::string(), qxHostEditTitle(settings.stateFile), settings.zoom, error)) {
        std::fprintf(stderr, "tessaly2-host: %s\n", qxHostOneLine(error).c_str());
        return 1;
    }

    // The audio thread plays silence on a running transport in real time, so the play cursor moves.
    instance->prepare(kBlockFrames);
    host.transport().setPlaying(true);
    std::atomic<bool> playing{true};
    QxHostInstance* self = instance.get();
    std::thread audio([&host, self, &playing] {
        QxHostThreadCheck::markAudioThread();
        const auto block = std::chrono::duration<double>(double(kBlockFrames) / 44100.0);
        auto due = std::chrono::steady_clock::now();
        while (playing.load()) {
            // the block's length and the packets the main thread posted since the last one
            self->setBlock(kBlockFrames);
            host.processBlock(&self, 1, kBlockFrames);
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(block);
            std::this_thread::sleep_until(due);
        }
    });
    if (!settings.quiet)
        std::fprintf(stderr,
                     "tessaly2-host: editing %s (Control+S saves; closing the window saves and quits)\n",
                     qxHostOneLine(settings.stateFile).c_str());
    // A close whose save failed is told in the title; the next close quits without saving.
    bool unsavedClose = false;
    for (;;) {
        const QxHostEditWindow::Request request = window.turn(kTurnMs);
        if (request == QxHostEditWindow::Request::kSave &&
            saveState(*instance, settings.stateFile, settings.quiet, false) && unsavedClose) {
            unsavedClose = false;
            window.setTitle(qxHostEditTitle(settings.stateFile));
        }
        if (request != QxHostEditWindow::Request::kClose) continue;
        if (unsavedClose || saveState(*instance, settings.stateFile, settings.quiet, true)) break;
        unsavedClose = true;
        window.setTitle(qxHostEditTitle(settings.stateFile) +
                        " \u2014 not saved: close again to quit without saving");
    }
    playing.store(false);
    audio.join();
    host.transport().setPlaying(false);
    window.close();
    instance->remove();
    return 0;
}
