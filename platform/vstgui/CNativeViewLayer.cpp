/*
 * Gives every layer operation its headless default: no view, no field, unknown sizes and mouse
 * state, and nothing done. File-scope variables hold the installed layer and the Audio Unit flag,
 * which the static and free functions replace and read.
 */
#include "CNativeViewLayer.h"

namespace VSTGUI {

namespace {
// Not owned. install() swaps it and hands back the old pointer so the caller can restore it later.
CNativeViewLayer* currentLayer = nullptr;
bool audioUnitFlag = false;
} // namespace

void* CNativeViewLayer::createView(CFrame* frame, const CRect& size) {
    (void)frame, (void)size;
    // Null means no native view, so the frame goes on without one.
    return nullptr;
}

void CNativeViewLayer::destroyView(void* view, bool isAudioUnit) {
    (void)view, (void)isAudioUnit;
}

void CNativeViewLayer::zoomView(void* view, float factor, int widthChange, int heightChange) {
    (void)view, (void)factor, (void)widthChange, (void)heightChange;
}

void CNativeViewLayer::invalidRect(void* view, const CRect& rect) {
    (void)view, (void)rect;
}

bool CNativeViewLayer::getShownSize(void* view, CCoord& width, CCoord& height) {
    (void)view, (void)width, (void)height;
    // On false, width and height are left as the caller set them.
    return false;
}

bool CNativeViewLayer::getScreenSize(int& width, int& height) {
    (void)width, (void)height;
    return false;
}

bool CNativeViewLayer::getMouseLocation(void* view, CPoint& where) {
    (void)view, (void)where;
    return false;
}

bool CNativeViewLayer::getMouseButtons(long& buttons) {
    (void)buttons;
    return false;
}

void CNativeViewLayer::setCursor(CCursorType type) {
    (void)type;
}

void CNativeViewLayer::openManual(const char* name) {
    (void)name;
}

void CNativeViewLayer::openURL(const char* url) {
    (void)url;
}

void* CNativeViewLayer::addTextField(CFrame* frame, CTextEdit* edit) {
    (void)frame, (void)edit;
    return nullptr;
}

void CNativeViewLayer::moveTextField(void* field, CTextEdit* edit) {
    (void)field, (void)edit;
}

void CNativeViewLayer::removeTextField(void* field) {
    (void)field;
}

std::string CNativeViewLayer::getTextFieldText(void* field) {
    (void)field;
    return std::string();
}

// Because the previous layer is returned, installs can be undone in reverse order. For example, a
// test installs its layer and, when done, reinstalls the pointer it got back.
CNativeViewLayer* CNativeViewLayer::install(CNativeViewLayer* layer) {
    CNativeViewLayer* previous = currentLayer;
    currentLayer = layer;
    return previous;
}

CNativeViewLayer* CNativeViewLayer::installed() {
    return currentLayer;
}

// Only the first argument is stored; getQxAudioUnitFlag reads it back.
void setQxConfiguration(bool isAudioUnit, bool unused) {
    (void)unused;
    audioUnitFlag = isAudioUnit;
}

bool getQxAudioUnitFlag() {
    return audioUnitFlag;
}

} // namespace VSTGUI
