#pragma once
// QxPolyObjectView: draws a variable number of objects described by ten external float arrays
// (position, size, alpha or line width, sprite offset, colour) as sprites, rectangles, lines,
// dashed lines, ellipses, dashed or filled ellipses, or blits the sprites in software into an own
// or shared pixel buffer, optionally tinted. It redraws when the arrays change (compared as
// integers), tells its listener which object was pressed and how far it was dragged, and writes
// its size into two external floats. GUI thread only; the arrays stay the owner's.
#include "QxBitmap.h"
#include "QxControl.h"

#include <cstdint>
#include <vector>

class QxPolyObjectView;

// Several views blitting into one buffer: the first view owns it, the last to draw in a frame
// tick shows it.
struct QxPolySharedBlit {
    QxPolyObjectView* first = nullptr;
    int32_t tick = -1;
    int32_t views = 0;
    int32_t drawn = 0;
};

class QxPolyObjectView : public QxControl {
public:
    // The arrays, by use: modes 0 and 1 and the blit read x, y (lower edge above the view's
    // bottom), width, height, alpha, sprite x and y; modes 2 to 6 start x, start y, end x, end y
    // (from the top-left corner) and line width. All read red, green and blue.
    enum Array { kX, kY, kW, kH, kA, kSX, kSY, kR, kG, kB, kNumArrays };
    enum Mode : int32_t {
        kSprites = 0,
        kRects,
        kLines,
        kDashedLines,
        kEllipses,
        kDashedEllipses,
        kFilledEllipses,
        kTintedBlit
    };
    // mouse outputs
    enum { kPressed, kRightButton, kSelected, kDeltaX, kDeltaY };

    QxPolyObjectView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, QxFrame* frame);
    ~QxPolyObjectView() override;

    void draw(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& area) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons,
                                          unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons,
                                        unsigned mouseIndex) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons,
                                           unsigned mouseIndex) override;
    void onMouseCancelled(unsigned mouseIndex) override;
    void update(VSTGUI::CDrawContext* context) override;
    void setViewSize(VSTGUI::CRect& rect, bool invalid = true) override;

    void deinit();
    void clearDestination();
    bool isObjDirty() const;
    void saveLocal();
    // A given destination is borrowed; without one (and none present) the view makes its own.
    void setupSuperBlit(QxBitmap* destination, bool none);
    void initUseBmpData();
    void DrawSuperBlit();
    void setPixel(int x, int y, VSTGUI::CColor colour);
    static void setNewAlpha(VSTGUI::CColor& colour, unsigned char alpha);
    static void mixColor(VSTGUI::CColor& a, VSTGUI::CColor& b);
    void BlitFun();
    void preMultDestination();
    void MydrawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& area);
    void setupDrawRects();
    int mouseToObjectIndex(const VSTGUI::CPoint& where) const;

    // what the owner binds
    float* countSource = nullptr;
    float* arrays[kNumArrays] = {};
    float* widthOut = nullptr;
    float* heightOut = nullptr;
    VSTGUI::CBitmap* sprite = nullptr;
    QxPolySharedBlit* shared = nullptr;
    int32_t mode = kSprites;
    bool background = true;
    bool mouseEditing = true;
    bool blitRedraw = true;

    float mouseOut[5] = {0, 0, 0, 0, 0};
    int32_t getSelected() const { return selected; }
    int32_t getCount() const { return count; }
    bool hasGrown() const { return grown; }
    QxBitmap* getDestination() const { return destination; }
    const std::vector<VSTGUI::CRect>& getObjectRects() const { return rects; }
    // alpha-first pixels of the destination; null without one
    unsigned char* destinationPixels() const;
    long rowPixels() const;

private:
    int32_t value(int array, int k) const { return saved[array][static_cast<size_t>(k)]; }
    bool touches(const VSTGUI::CRect& r, const VSTGUI::CRect& area) const;
    void kitDraw(VSTGUI::CDrawContext* context, const VSTGUI::CRect& area);
    void blitDraw(VSTGUI::CDrawContext* context, const VSTGUI::CRect& area);
    void copyDestination(VSTGUI::CDrawContext* context, const VSTGUI::CRect& part);

    std::vector<uint8_t> source; // alpha, red, green, blue per pixel
    long sourceWidth = 0;
    long sourceHeight = 0;
    QxBitmap* destination = nullptr;
    bool destinationBorrowed = false;
    VSTGUI::CPoint lastMouse;
    int32_t count = 0;
    std::vector<int32_t> saved[kNumArrays];
    std::vector<VSTGUI::CRect> rects;
    int32_t selected = -1;
    bool grown = false;
};
