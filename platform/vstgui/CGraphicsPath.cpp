/*
 * Records a path as a list of elements in call order. Each call appends one element whose points
 * hold the control points and then the end point; unused slots are zero.
 */
#include "CGraphicsPath.h"

namespace VSTGUI {

void CGraphicsPath::moveTo(double x, double y) {
    elements.push_back({kMoveTo, {x, y}});
}

void CGraphicsPath::lineTo(double x, double y) {
    elements.push_back({kLineTo, {x, y}});
}

void CGraphicsPath::quadTo(double cx, double cy, double x, double y) {
    elements.push_back({kQuadTo, {cx, cy, x, y}});
}

void CGraphicsPath::curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    elements.push_back({kCurveTo, {c1x, c1y, c2x, c2y, x, y}});
}

void CGraphicsPath::closeSubpath() {
    // A close element carries no points, so all six slots are zero.
    elements.push_back({kClose, {}});
}

} // namespace VSTGUI
