/*
 * Shortens a folder path from the left so it fits a width, and implements the folder controls
 * declared with it. cutFolder does the shortening and takes the width measure as a function, so
 * the same rule serves a draw context and a picture font. The shared base reads the folder from
 * the application's preference store under its key when it is built. The visualizer draws that
 * folder shortened. The selector draws it whole and, on a press, runs a directory chooser that
 * starts from the current folder, then writes the result back under the same key and tells the
 * listener.
 */
#include "QxFolderSelector.h"

#include "QxFileChooser.h"
#include "QxFrame.h"
#include "QxLIB.h"
#include "QxPictureFont.h"
#include "QxRegistry.h"

#include <cstdio>
#include <cstring>
#include <functional>

using qxgui::insideInclusive;

namespace {

// The scan runs forward, so the first '/' whose tail fits wins and the kept tail is the longest
// that fits. For "/a/b/c", index 2 measures "a/b/c" and gives "../b/c". A '/' at index 0 or 1 is
// never a cut point. fitsWhenEqual affects only the whole-text test; the tail test is always
// strict.
std::string cutFolder(const char* text, long width, bool fitsWhenEqual,
                      const std::function<long(const char*)>& measure) {
    if (!text) return std::string();
    const long whole = measure(text);
    if (fitsWhenEqual ? whole <= width : whole < width) return text;
    const size_t length = std::strlen(text);
    for (size_t i = 2; i < length; ++i)
        if (text[i] == '/' && measure(text + i - 1) < width) return ".." + std::string(text + i);
    return text;
}

} // namespace

std::string cutStringReverseFolder(const char* text, VSTGUI::CDrawContext* context,
                                   const VSTGUI::CRect& rect) {
    // Without a context nothing is measured: the text comes back unchanged, and null becomes
    // empty.
    if (!context) return text ? text : "";
    // Here a text exactly as wide as the rect counts as too wide.
    return cutFolder(text, rect.width(), false,
                     [context](const char* t) { return context->getStringWidth(t); });
}

std::string cutStringReverseFolder(const char* text, QxPictureFont* font, const VSTGUI::CRect& rect) {
    if (!font) return text ? text : "";
    // With a picture font, an exact fit counts as fitting.
    return cutFolder(text, rect.width(), true, [font](const char* t) { return font->getStringWidth(t); });
}

QxRegPathControl::QxRegPathControl(VSTGUI::CRect size, VSTGUI::CControlListener* listener, int tag,
                                   QxFrame* frame, const char* key)
    : QxControl(size, listener, tag, frame) {
    // Both buffers are filled before the preference lookup; a longer key is cut to 31 characters.
    std::snprintf(prefKey, sizeof prefKey, "%s", key ? key : "none");
    std::snprintf(path, sizeof path, "%s", "not set");
    QxRegistry registry(QxLIB::getApplicationName().c_str());
    registry.getkeyvalue(prefKey, path);
}

void QxRegPathControl::drawBackground(VSTGUI::CDrawContext* context) {
    if (VSTGUI::CBitmap* background = getBackground()) background->draw(context, size, VSTGUI::CPoint(0, 0));
}

void QxRegPathVisualizer::draw(VSTGUI::CDrawContext* context) {
    if (!isVisible() || !context) return;
    drawBackground(context);
    if (pictureFont) {
        // The picture font measures and draws by itself, so no context font is set on this path.
        const std::string shown = cutStringReverseFolder(path, pictureFont, size);
        pictureFont->draw(context, size, shown.c_str(), 0, false, 0);
        return;
    }
    context->setFont(font, fontSize);
    const std::string shown = cutStringReverseFolder(path, context, size);
    context->drawString(shown.c_str(), size, false, VSTGUI::kLeftText);
}

void QxFolderSelector::draw(VSTGUI::CDrawContext* context) {
    if (!isVisible() || !context) return;
    drawBackground(context);
    context->setFont(font, fontSize);
    context->drawString(path, size, false, VSTGUI::kLeftText);
}

VSTGUI::CMouseEventResult QxFolderSelector::onMouseDown(VSTGUI::CPoint& where, const long&, unsigned) {
    if (insideInclusive(size, where) && isVisible()) {
        QxFileChooser chooser(frame ? frame->plugin : nullptr, nullptr, nullptr);
        // The dialog edits a copy, so a cancelled dialog leaves path untouched.
        char chosen[sizeof path];
        std::memcpy(chosen, path, sizeof path);
        if (chooser.dir(chosen, "choose directory", sizeof chosen)) {
            std::memcpy(path, chosen, sizeof path);
            QxRegistry registry(QxLIB::getApplicationName().c_str());
            // The preference is written before the listener is called, so it already holds the new
            // folder then.
            registry.setkeyvalue(prefKey, path);
            setDirty(true);
            if (listener) listener->valueChanged(this);
        }
    }
    // A press is reported as handled whether or not it was inside.
    return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
