#pragma once
// A view with a value between a minimum and a maximum, a tag and a listener. A control is dirty
// while its value differs from the value last drawn. Main thread only.
#include "CView.h"

namespace VSTGUI {

class CControlListener {
public:
    virtual ~CControlListener() = default;
    virtual void valueChanged(CControl* control) = 0;
    // Asked before a press with the right button or a modifier reaches the control; non-zero
    // takes the press.
    virtual long controlModifierClicked(CControl* control, long button) {
        (void)control;
        (void)button;
        return 0;
    }
    virtual void controlBeginEdit(CControl* control) { (void)control; }
    virtual void controlEndEdit(CControl* control) { (void)control; }
};

class CControl : public CView {
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, long tag = 0,
             CBitmap* background = nullptr);

    bool isDirty() const override;
    void setDirty(bool state = true) override;

    virtual void doIdleStuff();
    virtual void setValue(float val) { value = val; }
    virtual float getValue() const { return value; }
    virtual void setMin(float val) { vmin = val; }
    virtual float getMin() const { return vmin; }
    virtual void setMax(float val) { vmax = val; }
    virtual float getMax() const { return vmax; }
    virtual void setOldValue(float val) { oldValue = val; }
    virtual float getOldValue() const { return oldValue; }
    virtual void setDefaultValue(float val) { defaultValue = val; }
    virtual float getDefaultValue() const { return defaultValue; }
    // clamps the value into minimum..maximum
    virtual void bounceValue();
    // Command with the left button resets the value to the default, wrapped in an edit.
    virtual bool checkDefaultValue(long button);
    virtual void setTag(long val) { tag = val; }
    virtual long getTag() const { return tag; }
    // The listener's controlBeginEdit, then the control becomes the frame's focus view and the
    // frame (its editor) hears beginEdit with the tag. endEdit tells the same two.
    virtual void beginEdit();
    virtual void endEdit();
    virtual CControlListener* getListener() const { return listener; }
    virtual void setListener(CControlListener* newListener) { listener = newListener; }
    virtual void setBackOffset(const CPoint& offset) { backOffset = offset; }
    // the view's top-left corner becomes the background offset
    virtual void copyBackOffset();
    virtual void setWheelInc(float val) { wheelInc = val; }
    virtual float getWheelInc() const { return wheelInc; }

    bool isTypeOf(const char* type) const override;

protected:
    CControlListener* listener;
    long tag;
    float value = 0;
    float oldValue = 1;
    float defaultValue = 0.5f;
    float vmin = 0;
    float vmax = 1;
    float wheelInc = 0.1f;
    CPoint backOffset;
};

} // namespace VSTGUI
