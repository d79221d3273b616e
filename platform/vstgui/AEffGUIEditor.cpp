/*
 * Bridges the effect's editor interface to a frame. Key, wheel, draw and idle calls go to the
 * frame when one is set and are refused when none is. Edit gestures go back to the effect's
 * beginEdit and endEdit.
 */
#include "AEffGUIEditor.h"

#include "CNewFileSelector.h"

namespace VSTGUI {

AEffGUIEditor::AEffGUIEditor(void* effect) : AEffEditor(static_cast<AudioEffect*>(effect)) {}

AEffGUIEditor::~AEffGUIEditor() = default;

bool AEffGUIEditor::getRect(ERect** outRect) {
    if (!outRect) return false;
    *outRect = &rect;
    return true;
}

bool AEffGUIEditor::open(void* parent, void* controller) {
    systemWindow = parent;
    windowController = controller;
    // Records the parent and controller but always answers false.
    return false;
}

void AEffGUIEditor::close() {
    systemWindow = nullptr;
    windowController = nullptr;
}

void AEffGUIEditor::idle() {
    // a file dialog that has closed answers here, before the views draw what it changed
    CNewFileSelector::idle();
    if (frame) frame->idle();
}

bool AEffGUIEditor::onKeyDown(VstKeyCode& keyCode) {
    // Only a frame answer of exactly 1 counts as handled.
    return frame && frame->onKeyDown(keyCode) == 1;
}

bool AEffGUIEditor::onKeyUp(VstKeyCode& keyCode) {
    return frame && frame->onKeyUp(keyCode) == 1;
}

bool AEffGUIEditor::onWheel(float distance) {
    if (!frame) return false;
    CPoint where;
    // Without a known mouse location the wheel turn is not taken.
    if (!frame->getCurrentMouseLocation(where)) return false;
    return frame->onWheel(where, distance, frame->getCurrentMouseButtons());
}

bool AEffGUIEditor::setKnobMode(int mode) {
    knobMode = mode;
    return true;
}

void AEffGUIEditor::draw(ERect* area) {
    if (!frame) return;
    if (area)
        frame->render(CRect(area->left, area->top, area->right, area->bottom));
    else
        frame->render();
}

void AEffGUIEditor::beginEdit(long index) {
    if (effect) effect->beginEdit(static_cast<VstInt32>(index));
}

void AEffGUIEditor::endEdit(long index) {
    if (effect) effect->endEdit(static_cast<VstInt32>(index));
}

} // namespace VSTGUI
