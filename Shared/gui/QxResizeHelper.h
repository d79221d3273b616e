#pragma once
// QxResizeHelper: the editor's unzoomed and zoomed size, the zoom steps offered to the user with
// their texts, and the zoom last chosen, kept in the preferences ("resizefactor%d", honouring
// "noresize" and "forceresize"). Editors of 1501 pixels or wider get a base factor of 0.5.
// QxAEffGUIEditor: the kit's editor base with the framework's zoom member and setScaleFactor,
// which resizes the host window or, where the host cannot, zooms the native view. GUI thread only.
#include "vstgui.h"

#include <string>
#include <vector>

namespace VSTGUI {

class QxResizeHelper {
public:
    QxResizeHelper();

    // Sets the unzoomed size and applies the stored zoom when it fits the screen.
    void setOriginalWidthHeight(int w, int h);
    // factor is relative to baseFactor; stores the total zoom in percent.
    void setScaleFactor(float factor);
    float getDefaultScaleFactor() const { return baseFactor; }
    bool isValidFactor(float f) const;
    size_t getCurrentScaleIndex() const;
    float getFactorScaleforIndex(size_t i) const;
    std::string getStringForIndex(size_t i) const;
    std::vector<std::string>& getStringVec();
    // the first step whose zoomed width is within tolerance of windowWidth; 0 when none
    float getFactorForWidth(int windowWidth, int tolerance) const;
    // the next step up or down from the current one; 0 when there is none (nothing is applied)
    float scaleUpDown(bool up) const;
    void setCustomResize(std::vector<float>& list);
    void createFactorStrings();
    void forceDpi(float) {}
    void setSystemWindow(void*) {}
    void platformInit() {}
    void platformDeInit() {}
    void platformReInit() {}

    // The screen size of the native view layer (1920 x 1024 when it cannot tell, and false).
    static bool screenSize(int& width, int& height);
    // Once the view shows on a screen the layer knows: true when a stored zoom taken before the
    // screen was known (screenCheckPending) does not fit it and "forceresize" is not set. Clears
    // the pending check when the screen is known.
    bool storedZoomTooLarge();
    // the largest step whose zoomed size fits (width, height); the smallest when none does
    float getFactorForSize(int width, int height) const;

    int originalWidth = 0;
    int originalHeight = 0;
    int width = 0;
    int height = 0;
    float scaleFactor = 1.0f;
    float inverseScale = 1.0f;
    std::vector<float> factors;
    std::vector<std::string> factorStrings;
    std::string currentString = "100 %";
    float baseFactor = 1.0f;
    bool sizeCheckPending = false;
    // The stored zoom was taken while the screen was not known (the editor is made before its
    // view is attached): it is checked against the real screen once the view shows.
    bool screenCheckPending = false;
    bool zoomSupported = false;
    // false for an editor drawn only to be pictured (a screenshot): its zoom is not the user's
    // choice and is not stored
    bool storesZoom = true;

private:
    bool fitsScreen(float factor) const;
};

class QxAEffGUIEditor : public AEffGUIEditor {
public:
    explicit QxAEffGUIEditor(void* effect) : AEffGUIEditor(effect) {}

    // Applies a zoom step: the helper, a new native view when switching between unzoomed and
    // zoomed, then the host window (sizeWindow) or the native view's own zoom.
    virtual void setScaleFactor(float factor, bool force);
    // The host sized its window to width x height: the largest step that fits it, drawn at the
    // window's top left (the rest is margin). When no step fits, the smallest, and the host is
    // asked to size its window to it. The same answer whatever the step before.
    void followHostWindow(int width, int height);
    virtual void forceDpi(float) {}
    float getScaleFactor() const override { return resizeHelper.scaleFactor; }
    const ERect& getEditorRect() const { return rect; }

    QxResizeHelper resizeHelper;

private:
    // the zoom step, then the native view; askHost: the host is asked to size its window to it
    void applyScaleFactor(float factor, bool askHost);
};

} // namespace VSTGUI
