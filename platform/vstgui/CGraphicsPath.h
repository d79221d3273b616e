#pragma once
// A platform path: sub-paths of lines and curves in floating-point coordinates, drawn by
// CDrawContext::drawGraphicsPath and released with forget().
#include "VSTGUITypes.h"

#include <vector>

namespace VSTGUI {

struct CGPoint {
    double x = 0;
    double y = 0;
};
struct CGSize {
    double width = 0;
    double height = 0;
};
struct CGRect {
    CGPoint origin;
    CGSize size;
};

constexpr CGRect CGRectMake(double x, double y, double width, double height) {
    return CGRect{{x, y}, {width, height}};
}

class CGraphicsPath : public CBaseObject {
public:
    enum ElementKind { kMoveTo, kLineTo, kQuadTo, kCurveTo, kClose };
    struct Element {
        ElementKind kind;
        double points[6]; // control points then the end point, as many as the kind needs
    };

    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void quadTo(double cx, double cy, double x, double y);
    void curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void closeSubpath();

    bool isEmpty() const { return elements.empty(); }
    const std::vector<Element>& getElements() const { return elements; }

private:
    std::vector<Element> elements;
};

} // namespace VSTGUI
