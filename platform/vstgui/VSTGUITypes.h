#pragma once
// Names every part of the kit shares: forward declarations, mouse and drawing enums.
#include "CBaseObject.h"
#include "CColor.h"
#include "CRect.h"

// The file selector (GUI-free) names the frame and the object base outside the namespace; the kit
// defines its frame there too and re-exports both, so VSTGUI::CFrame and ::CFrame are one class.
class CFrame;

namespace VSTGUI {

using ::CBaseObject;
using ::CFrame;

class CBitmap;
class CControl;
class CControlListener;
class CDragContainer;
class CDrawContext;
class CFontDesc;
class CGraphicsPath;
class CNativeViewLayer;
class COffscreenContext;
class CTextEdit;
class CView;
class CViewContainer;
class VSTGUIEditorInterface;

// Results of the mouse operations.
enum CMouseEventResult {
    kMouseEventNotImplemented = 0,
    kMouseEventHandled = 1,
    kMouseEventNotHandled = 2,
    kMouseDownEventHandledButDontNeedMovedOrUpEvents = 3,
};

// The mouse state word. On this system kControl is the Command key and kApple the Control key.
enum CButton {
    kLButton = 1 << 1,
    kMButton = 1 << 2,
    kRButton = 1 << 3,
    kShift = 1 << 4,
    kControl = 1 << 5,
    kAlt = 1 << 6,
    kApple = 1 << 7,
    kButton4 = 1 << 8,
    kButton5 = 1 << 9,
    kDoubleClick = 1 << 10,
};

enum CMouseWheelAxis { kMouseWheelAxisX = 0, kMouseWheelAxisY };

enum CCursorType {
    kCursorDefault = 0,
    kCursorWait,
    kCursorHSize,
    kCursorVSize,
    kCursorSizeAll,
    kCursorNESWSize,
    kCursorNWSESize,
    kCursorCopy,
    kCursorNotAllowed,
    kCursorHand,
};

enum CDrawStyle { kDrawStroked = 0, kDrawFilled, kDrawFilledAndStroked };
enum CLineStyle { kLineSolid = 0, kLineOnOffDash };
// Shapes are drawn without antialiasing unless the mode is kAntialias; text always is.
enum CDrawMode { kCopyMode = 0, kOrMode, kXorMode, kAntialias };
enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };
// Font style bits; other bits are kept but do not change the drawing.
enum CTxtFace { kNormalFace = 0, kBoldFace = 1 << 1, kItalicFace = 1 << 2, kUnderlineFace = 1 << 3 };

} // namespace VSTGUI
