#pragma once
// Drawing onto an image surface (cairo). Coordinates are whole pixels: a filled rectangle covers
// the pixels from left to right - 1 and top to bottom - 1; a framed one the outermost ring of
// those pixels (line width 1); a horizontal or vertical line the pixels from one point up to, but
// not including, the one with the larger coordinate. Drawing coordinates are moved by the offset
// and clipped to the clip rectangle. Main thread only.
#include "CFontDesc.h"
#include "CGraphicsPath.h"
#include "VSTGUITypes.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

class CDrawContext : public CBaseObject {
public:
    // Draws into surface (shared, not owned). A null or broken surface gives a context that draws
    // nothing.
    CDrawContext(CFrame* frame, cairo_surface_t* surface);
    ~CDrawContext() override;

    CFrame* getFrame() const { return frame; }
    cairo_surface_t* getSurface() const { return surface; }
    // size of the surface in pixels (0 without one)
    CCoord getSurfaceWidth() const;
    CCoord getSurfaceHeight() const;

    // Lines and shapes
    void moveTo(const CPoint& point) { penLoc = point; }
    void lineTo(const CPoint& point);
    const CPoint& getPenPos() const { return penLoc; }
    void drawPolygon(const CPoint* points, long numberOfPoints, CDrawStyle drawStyle = kDrawStroked);
    void drawRect(const CRect& rect, CDrawStyle drawStyle = kDrawStroked);
    void drawEllipse(const CRect& rect, CDrawStyle drawStyle = kDrawStroked);
    void drawPoint(const CPoint& point, const CColor& color);
    void drawGraphicsPath(CGraphicsPath* path, CDrawStyle drawStyle = kDrawFilled);
    // A new path (the caller releases it): r with its bottom corners rounded by quadratic curves
    // of the radius, and the top corners too when roundTop is set.
    CGraphicsPath* roundedRect(CGRect r, double radius, bool roundTop);

    void setLineStyle(CLineStyle style) { lineStyle = style; }
    CLineStyle getLineStyle() const { return lineStyle; }
    void setLineWidth(CCoord width) { lineWidth = width; }
    CCoord getLineWidth() const { return lineWidth; }
    void setDrawMode(CDrawMode mode) { drawMode = mode; }
    CDrawMode getDrawMode() const { return drawMode; }

    // Clip rectangle and offset, both in drawing coordinates.
    void setClipRect(const CRect& clip);
    CRect& getClipRect(CRect& clip) const;
    void resetClipRect();
    void setOffset(const CPoint& newOffset) { offset = newOffset; }
    const CPoint& getOffset() const { return offset; }

    // Colours
    void setFillColor(const CColor color) { fillColor = color; }
    CColor getFillColor() const { return fillColor; }
    void setFrameColor(const CColor color) { frameColor = color; }
    CColor getFrameColor() const { return frameColor; }
    void setFontColor(const CColor color) { fontColor = color; }
    CColor getFontColor() const { return fontColor; }

    // Text. A size of 0 takes the font's size, a style of -1 the font's style.
    void setFont(const CFontRef font, const long& size = 0, const long& style = -1);
    CFontRef getFont() const { return font; }
    long getFontSize() const { return fontSize; }
    long getFontStyle() const { return fontStyle; }
    // Extra space after every character of text drawn or measured afterwards.
    void setFontSpace(float space);
    float getFontSpace() const { return fontSpace; }
    // Draws the text in the rectangle, centred vertically and clipped to it; opaque fills the
    // rectangle with the fill colour first. Text that is not UTF-8 is read as Latin-1.
    void drawString(const char* string, const CRect& rect, const short opaque = false,
                    const CHoriTxtAlign hAlign = kCenterText);
    CCoord getStringWidth(const char* string);

    // Tests watch what drawString puts on a surface: the text, the rectangle it was given, the
    // part of that rectangle the clip leaves and the ink of its glyphs, all in surface pixels.
    struct DrawnText {
        const CDrawContext* context;
        const char* text;
        CRect box, visible, ink;
    };
    static inline void (*textObserver)(const DrawnText&) = nullptr;

protected:
    // Around every drawing call; an offscreen whose pixel memory is out keeps it in step.
    virtual void beginPaint() {}
    virtual void endPaint() {}
    // Paints src so that its point srcOffset lands on dest's top-left corner, clipped to dest;
    // mirrored about mirrorHeight when that is 0 or more.
    void paintSurface(cairo_surface_t* src, const CRect& dest, const CPoint& srcOffset, double alpha,
                      int mirrorHeight);

    friend class CBitmap;
    friend class COffscreenContext;

private:
    class Paint;
    void setSourceColor(const CColor& color);
    void strokeCurrentPath();
    void fillAndStroke(CDrawStyle style);
    bool selectFont();

    CFrame* frame;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    CRect clipRect; // surface coordinates
    CPoint offset;
    CPoint penLoc;
    CColor fillColor = kWhiteCColor;
    CColor frameColor = kBlackCColor;
    CColor fontColor = kWhiteCColor;
    CFontRef font = nullptr;
    long fontSize = 12;
    long fontStyle = 0;
    float fontSpace = 0;
    CCoord lineWidth = 1;
    CLineStyle lineStyle = kLineSolid;
    CDrawMode drawMode = kCopyMode;
};

} // namespace VSTGUI
