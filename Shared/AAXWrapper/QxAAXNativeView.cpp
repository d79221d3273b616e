/*
 * Adapts the system's native view layer to this plug-in's editors. Each hook finds the frame's
 * editor through dynamic casts and works on that editor's resize helper. createView arms a
 * one-shot size check for a frame being built. checkEditorSize then spends it on the first window
 * size it is given, either following a host-sized window or choosing a zoom step. editorSize and
 * followParentSize act only once the helper has an unzoomed width (originalWidth not 0); otherwise
 * they defer to the system layer or do nothing.
 */
#include "QxAAXNativeView.h"

#include "QxResizeHelper.h"

#include <cstdlib>

namespace {

// A window this much wider or narrower than the editor was sized by the host.
constexpr int kSizeCheckDifference = 21;
// Passed to getFactorForWidth as its tolerance; an answer of 0 means no step fitted, and the
// current zoom is kept.
constexpr int kFactorTolerance = 20;

AEffEditor* editorOf(CFrame* frame) {
    return frame ? dynamic_cast<AEffEditor*>(frame->getEditor()) : nullptr;
}

} // namespace

void QxAAXNativeViewLayer::installShared() {
    static QxAAXNativeViewLayer layer;
    // The static layer lives for the whole process; a layer installed by anyone else is left in
    // place.
    if (!VSTGUI::CNativeViewLayer::installed()) VSTGUI::CNativeViewLayer::install(&layer);
}

void QxAAXNativeViewLayer::displayInstalled() {
    if (auto* layer = dynamic_cast<qxsys::SysNativeViewLayer*>(VSTGUI::CNativeViewLayer::installed()))
        layer->display();
}

void* QxAAXNativeViewLayer::createView(CFrame* frame, const VSTGUI::CRect& size) {
    auto* parent = frame ? qxsys::SysParentView::fromSystemWindow(frame->getSystemWindow()) : nullptr;
    auto* editor = dynamic_cast<VSTGUI::QxAEffGUIEditor*>(editorOf(frame));
    if (parent && editor) {
        // Only for the frame being built: a view made anew by a zoom keeps the size the editor chose.
        if (parent->hasWindow() && editor->getFrame() != frame) editor->resizeHelper.sizeCheckPending = true;
        // A parent that is only for a picture does not store the zoom it is given.
        editor->resizeHelper.storesZoom = !parent->isForPicture();
    }
    return qxsys::SysNativeViewLayer::createView(frame, size);
}

bool QxAAXNativeViewLayer::isPluginBusy(CFrame* frame) {
    AEffEditor* editor = editorOf(frame);
    auto* plugin = editor ? dynamic_cast<AudioEffectX*>(editor->getEffect()) : nullptr;
    return plugin && plugin->isBusy();
}

void QxAAXNativeViewLayer::checkEditorSize(CFrame* frame, int windowWidth, int windowHeight) {
    auto* editor = dynamic_cast<VSTGUI::QxAEffGUIEditor*>(editorOf(frame));
    if (!editor) return;
    VSTGUI::QxResizeHelper& helper = editor->resizeHelper;
    if (helper.sizeCheckPending) {
        helper.sizeCheckPending = false;
        // Both window dimensions are known here; a window matching the editor's size exactly needs
        // nothing and falls through to the stored-zoom check.
        if (windowWidth > 0 && windowHeight > 0) {
            if (windowWidth != helper.width || windowHeight != helper.height) {
                // The host decided the size: its window stands, whatever the screen holds.
                helper.screenCheckPending = false;
                editor->followHostWindow(windowWidth, windowHeight);
                return;
            }
        } else if (std::abs(windowWidth - helper.width) >= kSizeCheckDifference) {
            float factor = helper.getFactorForWidth(windowWidth, kFactorTolerance);
            // No step fitted: the editor keeps its zoom relative to the base, so scaleFactor 1.5
            // over baseFactor 1.0 gives 1.5.
            if (factor == 0.0f) factor = helper.scaleFactor / helper.baseFactor;
            editor->setScaleFactor(factor, true);
            return;
        }
    }
    // Reached when no check was pending, or when the check changed nothing; a stored zoom judged
    // too large falls back to 1 without being stored.
    if (helper.storedZoomTooLarge()) editor->setScaleFactor(1.0f, false);
}

void QxAAXNativeViewLayer::followParentSize(CFrame* frame, int width, int height) {
    auto* editor = dynamic_cast<VSTGUI::QxAEffGUIEditor*>(editorOf(frame));
    // An originalWidth of 0 means the helper holds no sizes yet, so the host's size is not
    // followed.
    if (!editor || editor->resizeHelper.originalWidth == 0) return;
    editor->resizeHelper.sizeCheckPending = false;
    editor->followHostWindow(width, height);
}

void QxAAXNativeViewLayer::editorSize(CFrame* frame, long& width, long& height, long& originalWidth) {
    auto* editor = dynamic_cast<VSTGUI::QxAEffGUIEditor*>(editorOf(frame));
    // Without sizes from the helper, the system layer's own answer is used.
    if (!editor || editor->resizeHelper.originalWidth == 0) {
        qxsys::SysNativeViewLayer::editorSize(frame, width, height, originalWidth);
        return;
    }
    width = editor->resizeHelper.width;
    height = editor->resizeHelper.height;
    originalWidth = editor->resizeHelper.originalWidth;
}
