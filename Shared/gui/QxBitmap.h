#pragma once
// A kit bitmap that owns the offscreen it shows (and, when one is handed over, a block of the
// framework's aligned memory). The alpha buffer makes one as the target of its software pixels.
#include "QxAligned.h"
#include "vstgui.h"

class QxBitmap : public VSTGUI::CBitmap {
public:
    QxBitmap() = default;
    ~QxBitmap() override {
        QxDeAlocAligned(alignedMemory);
        setPlatformBitmap(nullptr);
        delete offscreen;
    }

    // Takes ownership; the previous offscreen is deleted.
    void setOffscreen(VSTGUI::COffscreenContext* context) {
        if (context == offscreen) return;
        setPlatformBitmap(context);
        delete offscreen;
        offscreen = context;
    }
    VSTGUI::COffscreenContext* getOffscreen() const { return offscreen; }
    // Takes ownership of a block from QxAlocAligned; the previous one is freed.
    void setAlignedMemory(void* block) {
        if (block == alignedMemory) return;
        QxDeAlocAligned(alignedMemory);
        alignedMemory = block;
    }

private:
    VSTGUI::COffscreenContext* offscreen = nullptr;
    void* alignedMemory = nullptr;
};
