/*
 * Keeps an editor's zoom state: the unzoomed size, a base factor for large editors, the list of
 * offered zoom factors and their percent labels, and the current scale. The current scale is
 * baseFactor times the chosen factor. setOriginalWidthHeight must run first, because every size
 * calculation multiplies the original size. It restores a stored zoom, and the zoom is checked
 * against the screen size when one is known. QxAEffGUIEditor uses the helper to resize its frame
 * and to ask the host to resize its window, or to follow a window the host already sized.
 */
#include "QxResizeHelper.h"

#include "QxLIB.h"

#include <cmath>
#include <cstdio>

namespace VSTGUI {

namespace {

std::string factorText(float f) {
    char text[32];
    // The percent is truncated toward zero; 1.5 gives "150 %".
    std::snprintf(text, sizeof(text), "%d %%", static_cast<int>(f * 100.0f));
    return text;
}

std::string factorKey(float base) {
    // The key depends on the base factor truncated to an integer: 0.5 gives "resizefactor0" and
    // 1.0 gives "resizefactor1".
    return "resizefactor" + std::to_string(static_cast<int>(base));
}

} // namespace

QxResizeHelper::QxResizeHelper()
    : factors{0.9f, 1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f, 1.7f, 1.8f, 1.9f, 2.0f} {
    createFactorStrings();
}

bool QxResizeHelper::screenSize(int& w, int& h) {
    // When no screen size is available, this fallback is reported together with false.
    w = 1920;
    h = 1024;
    if (CNativeViewLayer* layer = CNativeViewLayer::installed()) {
        int sw = 0, sh = 0;
        if (layer->getScreenSize(sw, sh)) {
            w = sw, h = sh;
            return true;
        }
    }
    return false;
}

bool QxResizeHelper::fitsScreen(float factor) const {
    int sw = 0, sh = 0;
    screenSize(sw, sh);
    return static_cast<int>(static_cast<float>(originalWidth) * baseFactor * factor) <= sw &&
           static_cast<int>(static_cast<float>(originalHeight) * baseFactor * factor) <= sh;
}

void QxResizeHelper::setOriginalWidthHeight(int w, int h) {
    originalWidth = width = w;
    originalHeight = height = h;
    // With "noresize" the editor keeps its unzoomed size and nothing is stored.
    if (getkeyvalue("noresize") != 0 || !zoomSupported) return;
    // Editors 1501 pixels wide or more start at half scale, and all factors then apply on top of
    // 0.5.
    baseFactor = w >= 1501 ? 0.5f : 1.0f;
    int stored = 0;
    getkeyvalue(factorKey(baseFactor).c_str(), &stored);
    float factor = 1.0f;
    screenCheckPending = false;
    if (stored != 0) {
        // The stored value is the total scale in percent. With base 0.5, a stored 60 gives a
        // factor of 1.2.
        factor = static_cast<float>(stored * 0.01 / baseFactor);
        if (factor != 1.0f && getkeyvalue("forceresize") == 0) {
            // The fallback size would undo a zoom chosen on a larger screen: without a known
            // screen the stored zoom stands until the view shows on one.
            int sw = 0, sh = 0;
            if (!screenSize(sw, sh))
                screenCheckPending = true;
            else if (!fitsScreen(factor))
                factor = 1.0f;
        }
    }
    setScaleFactor(factor);
}

bool QxResizeHelper::storedZoomTooLarge() {
    int sw = 0, sh = 0;
    if (!screenCheckPending || !screenSize(sw, sh)) return false;
    screenCheckPending = false;
    // This check runs once, on the first call after the screen size becomes known.
    return !fitsScreen(scaleFactor / baseFactor);
}

float QxResizeHelper::getFactorForSize(int w, int h) const {
    float best = 0.0f, smallest = 0.0f;
    for (float f : factors) {
        // A factor whose size fits nowhere falls back to the smallest listed factor. Example:
        // original 1000x600 at base 1 in a 1250x800 window gives 1.2, because 1.3 would be 1300
        // wide.
        if (smallest == 0.0f || f < smallest) smallest = f;
        const int fw = static_cast<int>(static_cast<float>(originalWidth) * baseFactor * f);
        const int fh = static_cast<int>(static_cast<float>(originalHeight) * baseFactor * f);
        if (fw <= w && fh <= h && f > best) best = f;
    }
    return best != 0.0f ? best : smallest;
}

void QxResizeHelper::setScaleFactor(float factor) {
    if (originalWidth == 0 || factor == 0.0f || !zoomSupported) return;
    scaleFactor = factor * baseFactor;
    inverseScale = 1.0f / scaleFactor;
    width = static_cast<int>(static_cast<float>(originalWidth) * scaleFactor);
    height = static_cast<int>(static_cast<float>(originalHeight) * scaleFactor);
    // The stored value is the total scale, which setOriginalWidthHeight divides back by the base
    // factor.
    if (storesZoom) setkeyvalue(factorKey(baseFactor).c_str(), static_cast<int>(scaleFactor * 100.0f));
    currentString = factorStrings.empty() ? "0%" : factorStrings[getCurrentScaleIndex()];
}

bool QxResizeHelper::isValidFactor(float f) const {
    // Factor 1.0 is accepted even when the editor is larger than the screen.
    return f == 1.0f || fitsScreen(f);
}

size_t QxResizeHelper::getCurrentScaleIndex() const {
    const float current = scaleFactor / baseFactor;
    float best = 100.0f;
    size_t index = 0;
    for (size_t i = 0; i < factors.size(); ++i) {
        const float d = std::fabs(factors[i] - current);
        // The strict comparison keeps the earlier factor on a tie.
        if (d < best) {
            best = d;
            index = i;
        }
    }
    return index;
}

float QxResizeHelper::getFactorScaleforIndex(size_t i) const {
    return i < factors.size() ? factors[i] : 0.0f;
}

std::string QxResizeHelper::getStringForIndex(size_t i) const {
    return i < factorStrings.size() ? factorStrings[i] : "0%";
}

std::vector<std::string>& QxResizeHelper::getStringVec() {
    // Without zoom support, the list is replaced by three labels, so indexes no longer line up
    // with factors.
    if (!zoomSupported) factorStrings = {"", "Not Supported", ""};
    return factorStrings;
}

float QxResizeHelper::getFactorForWidth(int windowWidth, int tolerance) const {
    for (float f : factors) {
        const int w = static_cast<int>(baseFactor * f * static_cast<float>(originalWidth));
        // The first factor whose width lies strictly within tolerance wins.
        if (std::abs(w - windowWidth) < tolerance) return f;
    }
    return 0.0f;
}

float QxResizeHelper::scaleUpDown(bool up) const {
    if (factors.empty()) return 0.0f;
    const size_t i = getCurrentScaleIndex();
    // 0 signals that there is no further step at either end.
    if (up) return i + 1 < factors.size() ? factors[i + 1] : 0.0f;
    return i > 0 ? factors[i - 1] : 0.0f;
}

void QxResizeHelper::setCustomResize(std::vector<float>& list) {
    factors = list;
    // Labels are rebuilt so that label i still names factor i.
    createFactorStrings();
}

void QxResizeHelper::createFactorStrings() {
    factorStrings.clear();
    for (float f : factors) factorStrings.push_back(factorText(f));
}

void QxAEffGUIEditor::setScaleFactor(float factor, bool force) {
    auto* plugin = dynamic_cast<AudioEffectX*>(effect);
    QxResizeHelper& helper = resizeHelper;
    if (helper.originalWidth == 0 || !plugin) return;
    // A zoom other than 1.0 that would exceed the screen, or the 1920x1024 fallback when no screen
    // is known, is dropped unless forced.
    if (factor != 1.0f && !force) {
        int sw = 0, sh = 0;
        QxResizeHelper::screenSize(sw, sh);
        if (static_cast<int>(static_cast<float>(helper.originalWidth) * helper.baseFactor * factor) > sw ||
            static_cast<int>(static_cast<float>(helper.originalHeight) * helper.baseFactor * factor) > sh)
            return;
    }
    applyScaleFactor(factor, true);
}

void QxAEffGUIEditor::applyScaleFactor(float factor, bool askHost) {
    auto* plugin = dynamic_cast<AudioEffectX*>(effect);
    QxResizeHelper& helper = resizeHelper;
    const int oldWidth = helper.width, oldHeight = helper.height;
    const bool wasUnzoomed = oldWidth == helper.originalWidth;
    helper.setScaleFactor(factor);
    const bool isUnzoomed = helper.width == helper.originalWidth;
    // The native view is recreated only when the editor moves between unzoomed and zoomed.
    if (wasUnzoomed != isUnzoomed && frame) frame->recreateNSView();
    rect.right = static_cast<VstInt16>(helper.width);
    rect.bottom = static_cast<VstInt16>(helper.height);
    if (!askHost) {
        // the host's window is already the size it chose
        if (frame) frame->reinit(0, 0);
    } else if (plugin->canHostDo("sizeWindow") > 0) {
        // If the host refuses the new window size, the editor falls back to unzoomed.
        if (!plugin->sizeWindow(helper.width, helper.height)) {
            helper.setScaleFactor(1.0f);
            rect.right = static_cast<VstInt16>(helper.width);
            rect.bottom = static_cast<VstInt16>(helper.height);
        }
        if (frame) frame->reinit(0, 0);
    } else {
        // Without host resizing, the frame is told how much the size changed.
        if (frame) frame->reinit(helper.width - oldWidth, helper.height - oldHeight);
    }
}

void QxAEffGUIEditor::followHostWindow(int windowWidth, int windowHeight) {
    auto* plugin = dynamic_cast<AudioEffectX*>(effect);
    QxResizeHelper& helper = resizeHelper;
    if (helper.originalWidth == 0 || !plugin || !helper.zoomSupported || windowWidth < 1 || windowHeight < 1)
        return;
    const float factor = helper.getFactorForSize(windowWidth, windowHeight);
    if (factor == 0.0f) return;
    const float scale = helper.baseFactor * factor;
    const int width = static_cast<int>(static_cast<float>(helper.originalWidth) * scale);
    const int height = static_cast<int>(static_cast<float>(helper.originalHeight) * scale);
    const bool fits = width <= windowWidth && height <= windowHeight;
    if (width != helper.width || height != helper.height)
        applyScaleFactor(factor, !fits);
    else if (!fits && plugin->canHostDo("sizeWindow") > 0)
        plugin->sizeWindow(helper.width, helper.height);
}

} // namespace VSTGUI
