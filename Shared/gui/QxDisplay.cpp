/*
 * Implements the text views: a static label, a list of coloured texts picked by index, and a
 * display that draws a background (bitmap, frame strip or own background), a fixed or switched
 * text and a formatted value, plus free functions for multi-line and auto-wrapped text. The
 * display is driven per tick by update(), which copies an external text, an external float, a text
 * switch and a condition-gated text source into its own state and marks itself dirty; draw() then
 * renders from that state. Vertical or horizontal drags and the wheel change the value within
 * min..max and tell the listener.
 */
#include "QxDisplay.h"

#include "QxCondition.h"
#include "QxPictureFont.h"
#include "QxString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace VSTGUI;
using qxgui::insideInclusive;

namespace {

// Row i of height lineHeight from r.top: top 10, height 12, i 2 gives 34..46.
CRect band(const CRect& r, int i, int lineHeight) {
    return CRect(r.left, r.top + i * lineHeight, r.right, r.top + (i + 1) * lineHeight);
}

// A float truncated toward zero, kept inside int range (NaN gives 0).
int truncInt(double v) {
    if (!(v == v)) return 0;
    // Clamping before the cast keeps it defined for infinities; -2.7 becomes -2.
    return static_cast<int>(std::clamp(v, -2.0e9, 2.0e9));
}

} // namespace

// A null text becomes empty; a height of 0 draws one line.
QxLabel::QxLabel(const CRect& size, CControlListener* listener, int tag, QxFrame* frame, const char* text,
                 CFontDesc* labelFont, unsigned size_, CColor colour, unsigned height, unsigned align)
    : QxControl(size, listener, tag, frame), text(text ? text : ""), lineHeight(static_cast<int32_t>(height)),
      alignment(static_cast<int32_t>(align)) {
    font = labelFont;
    fontSize = static_cast<int32_t>(size_);
    fontColor = colour;
    // A label never takes clicks, since hitTest and onMouseDown require mouse enabling.
    setMouseEnabled(false);
}

void QxLabel::draw(CDrawContext* context) {
    if (!isVisible() || !context) return;
    context->setFont(font, fontSize);
    context->setFontColor(fontColor);
    // Alignments beyond 0..2 are clamped, so 3 behaves as 2.
    const auto align = static_cast<CHoriTxtAlign>(std::clamp(alignment, 0, 2));
    if (lineHeight == 0) {
        CRect r(size);
        // A single line is inset one pixel from the left.
        r.left += 1;
        context->drawString(text.c_str(), r, false, align);
        return;
    }
    drawMultiLineRegular(context, text.c_str(), alignment, size, lineHeight);
}

void QxMultipleColoredText::draw(CRect r, CDrawContext* context, unsigned index) {
    // An index outside the entries draws nothing.
    if (index >= entries.size() || !context) return;
    context->setFont(font, fontSize);
    r.offset(offset[0], offset[1]);
    context->setFontColor(entries[index].colour);
    context->drawString(entries[index].text.c_str(), r, false,
                        static_cast<CHoriTxtAlign>(std::clamp(alignment, 0, 2)));
}

QxDisplay::QxDisplay(const CRect& size, CControlListener* listener, int tag, QxFrame* frame)
    : QxControl(size, listener, tag, frame, nullptr) {
    kind = kQxControlDisplay;
}

QxDisplay::QxDisplay(const CRect& size, CControlListener* listener, int tag, QxFrame* frame,
                     const char* initial, bool show)
    : QxDisplay(size, listener, tag, frame) {
    // A null initial text keeps the default.
    if (initial) text = initial;
    showValue = show;
}

QxDisplay::~QxDisplay() {
    // The display owns both and deletes them.
    delete textSource;
    delete condition;
}

void QxDisplay::ctrlInit() {
    lineHeight = 0;
    externalText = nullptr;
    maximum = 1.0f;
    minimum = 0.0f;
    sensitivity = 1.0f;
    // Values below this limit or NaN show belowMinText instead of a number.
    lowerLimit = -300000.0f;
    digits = decimals = 3;
    frameSize = frameCount = 0;
    lastFrameOffset = -1;
    std::fill(std::begin(margins), std::end(margins), 0);
    backgroundAlpha = 0;
    alignment = 0;
    textSwitch = nullptr;
    lastSwitch = -1.0f;
    condition = nullptr;
    textSource = nullptr;
    alphaBackground = indexMode = integerMode = horizontalDrag = pictureFontCut = false;
    fontColor = kBlackCColor;
    kind = kQxControlDisplay;
}

void QxDisplay::setstr(const char* newText) {
    // A null text leaves the current one unchanged.
    if (!newText) return;
    text = newText;
    setDirty(true);
}

void QxDisplay::addAsterixToStringIfNotThere() {
    // An empty text stays empty; the asterisk is added once, and the display redraws even when it
    // was there.
    if (text.empty()) return;
    if (text.find('*') == std::string::npos) text += "*";
    setDirty(true);
}

int32_t QxDisplay::frameOffsetFor(float external) const {
    // Index mode treats the value as the frame number: 3 gives 3 * frameSize pixels.
    if (indexMode) return truncInt(external) * frameSize;
    const double range = static_cast<double>(maximum) - minimum;
    const double norm = range != 0.0 ? (external - minimum) / range : 0.0;
    // E.g. min 0, max 10, value 4.6, 11 frames: 10 * 0.46 = 4.6 truncates to frame 4, or 5.1 to
    // frame 5 with roundFrame. A zero range gives frame 0.
    return truncInt((frameCount - 1) * norm + (roundFrame ? 0.5 : 0.0)) * frameSize;
}

CRect QxDisplay::textRect() const {
    return CRect(size.left + margins[0], size.top + margins[1], size.right - margins[2],
                 size.bottom - margins[3]);
}

std::string QxDisplay::valueText() {
    char out[kTextSize] = {0};
    const float v = getValue();
    // Precedence: out-of-range text, info source, plain converter (with prefix), user converter,
    // integer mode, then printf formats.
    if (v < lowerLimit || v != v) return belowMinText;
    if (infoSource) {
        const char* info = infoSource->getInfoText();
        return info ? info : "";
    }
    if (textConverter) {
        textConverter(v, out);
        // The converter's output is forced to end within the buffer.
        out[kTextSize - 1] = 0;
        if (!prefix.empty()) return prefix + out;
        return out;
    }
    if (userConverter) {
        userConverter(v, out, converterUser);
        out[kTextSize - 1] = 0;
        return out;
    }
    if (integerMode) {
        // Truncates toward zero: 2.9 shows "2" plus the unit.
        std::snprintf(out, sizeof(out), "%d", truncInt(v));
        return std::string(out) + unit;
    }
    char built[64];
    if (!prefix.empty()) {
        // The format is built from digits and decimals: 3 and 3 give "%s %3.3f", so prefix "Gain"
        // and 0.5 show "Gain 0.500".
        std::snprintf(built, sizeof(built), "%%s %%%d.%df", digits, decimals);
        std::snprintf(out, sizeof(out), built, prefix.c_str(), static_cast<double>(v));
    } else if (!format.empty()) {
        std::snprintf(out, sizeof(out), format.c_str(), static_cast<double>(v));
    } else {
        std::snprintf(built, sizeof(built), "%%%d.%df", digits, decimals);
        std::snprintf(out, sizeof(out), built, static_cast<double>(v));
    }
    return std::string(out) + unit;
}

void QxDisplay::drawText(CDrawContext* context, const std::string& what, int cutMode) {
    const CRect r = textRect();
    if (pictureFont) {
        // Alignment 2 is passed to the picture font as 3; other values pass unchanged.
        const unsigned align = alignment == 2 ? 3u : static_cast<unsigned>(alignment);
        if (lineHeight != 0) {
            // getnumLineBreaks counts breaks, so there are lines + 1 rows; a row whose line cannot
            // be read stays empty.
            const int lines = getnumLineBreaks(what.c_str());
            char line[kQxPathSize];
            for (int i = 0; i <= lines; ++i)
                if (getLine(static_cast<unsigned>(i), line, what.c_str(), sizeof(line)))
                    pictureFont->draw(context, band(r, i, lineHeight), line, align, false, cutMode);
        } else {
            pictureFont->draw(context, r, what.c_str(), align, false, cutMode);
        }
        return;
    }
    if (lineHeight != 0)
        drawMultiLineRegular(context, what.c_str(), alignment, r, lineHeight);
    else
        context->drawString(what.c_str(), r, false, static_cast<CHoriTxtAlign>(std::clamp(alignment, 0, 2)));
}

void QxDisplay::draw(CDrawContext* context) {
    if (!isVisible() || !context) return;
    // 1. background
    if (pBackground) {
        // Precedence: bitmap background, then frame strip, then the own background unless
        // disabled.
        if (alphaBackground)
            pBackground->drawAlphaBlend(context, size, CPoint(0, 0),
                                        static_cast<unsigned char>(backgroundAlpha));
        else if (bTransparencyEnabled)
            pBackground->drawTransparent(context, size, CPoint(0, 0));
        else
            pBackground->draw(context, size, CPoint(0, 0));
    } else if (framesBitmap) {
        int32_t offset;
        // The drawn offset is recorded so update() redraws only when the strip frame changes.
        if (externalValue) {
            offset = frameOffsetFor(*externalValue);
            lastFrameOffset = offset;
        } else {
            // Without an external value the control value is taken as 0..1: 5 frames and 0.5 give
            // frame 2.
            offset = truncInt((frameCount - 1) * static_cast<double>(getValue())) * frameSize;
        }
        const CPoint source = horizontalStrip ? CPoint(offset, 0) : CPoint(0, offset);
        if (bTransparencyEnabled)
            framesBitmap->drawTransparent(context, size, source);
        else
            framesBitmap->draw(context, size, source);
    } else if (!noBackground) {
        background.draw(size, context);
    }

    // 2. text part
    const bool textShown = !textSwitch || *textSwitch == 0.0f;
    if ((!text.empty() || !coloredTexts.entries.empty()) && textShown) {
        const int cut = pictureFontCut ? 1 : 0;
        // Coloured texts replace the text only with an external value and a single line.
        const bool colored = !coloredTexts.entries.empty() && externalValue && lineHeight == 0;
        if (pictureFont) {
            if (colored) {
                const int index = truncInt(*externalValue);
                // Out of range, the picture font draws "Err"; the regular path skips negatives and
                // draws nothing for too large an index.
                const bool valid = index >= 0 && static_cast<size_t>(index) < coloredTexts.entries.size();
                const unsigned align =
                    coloredTexts.alignment == 2 ? 3u : static_cast<unsigned>(coloredTexts.alignment);
                pictureFont->draw(context, textRect(),
                                  valid ? coloredTexts.entries[index].text.c_str() : "Err", align, false,
                                  cut);
            } else {
                drawText(context, text, cut);
            }
        } else {
            // The style is set only while drawing and reset to 0 after.
            if (font) font->setStyle(fontStyle);
            context->setFont(font, fontSize);
            context->setFontColor(fontColor);
            context->setFontSpace(fontSpace);
            if (colored) {
                const int index = truncInt(*externalValue);
                // The entries draw with their own font and alignment in the full size, without the
                // margins.
                if (index >= 0) coloredTexts.draw(size, context, static_cast<unsigned>(index));
            } else {
                drawText(context, text, cut);
            }
            if (font) font->setStyle(0);
        }
    }

    // 3. value part
    if (showValue && (!textSwitch || *textSwitch == 1.0f)) {
        const std::string shown = valueText();
        if (pictureFont) {
            drawText(context, shown, 0);
        } else {
            if (font) font->setStyle(fontStyle);
            context->setFont(font, fontSize);
            context->setFontColor(fontColor);
            context->setFontSpace(fontSpace);
            drawText(context, shown, 0);
            context->setFontSpace(0);
            if (font) font->setStyle(0);
        }
    }
}

void QxDisplay::update(CDrawContext* context) {
    (void)context;
    // A hidden display skips everything, info timing included.
    if (!isVisible()) return;
    if (externalText && *externalText != text) {
        text = *externalText;
        setDirty(true);
    }
    if (textSwitch && *textSwitch != lastSwitch) {
        lastSwitch = *textSwitch;
        setDirty(true);
    }
    // While dragging the external value is not read back, so it cannot override the drag.
    if (externalValue && !dragging) {
        const float external = *externalValue;
        if (!indexMode) {
            // E.g. min -12, max 12, external 0 sets the value 0.5; setValue runs only on change.
            const double range = static_cast<double>(maximum) - minimum;
            const auto norm = static_cast<float>(range != 0.0 ? (external - minimum) / range : 0.0);
            if (norm != getValue()) setValue(norm);
        } else if (external != getValue()) {
            setValue(external);
        }
        if (frameOffsetFor(external) != lastFrameOffset) setDirty(true);
    }
    // isTrue may change the condition's state, so it is asked only when a text source exists.
    if (condition && textSource && condition->isTrue()) {
        textSource->writeText(text);
        setDirty(true);
    }
    updateInfo();
}

CMouseEventResult QxDisplay::onMouseDown(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)mouseIndex;
    if (!insideInclusive(size, where) || !getMouseEnabled() || !isVisible()) return kMouseEventNotHandled;
    // A right press with a menu opens it modally, closing on an outside click, with the tag as id;
    // no drag follows.
    if ((buttons & kRButton) && menu) {
        menu->showModal(kQxModalCloseOutside, &where, getTag(), nullptr, false);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    dragging = true;
    dragPoint = where;
    return kMouseEventHandled;
}

CMouseEventResult QxDisplay::onMouseMoved(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)mouseIndex;
    // Dragging changes only a shown value and needs a button held.
    if (!dragging || !showValue || !(buttons & (kLButton | kRButton))) return kMouseEventNotHandled;
    const long dx = where.x - dragPoint.x, dy = where.y - dragPoint.y;
    dragPoint = where;
    // Moving up raises the value: 10 pixels up with sensitivity 1 adds 0.1, with shift 0.005;
    // horizontal mode raises it moving right.
    const double delta = horizontalDrag ? -dx : dy;
    const double step = (buttons & kShift) ? -0.0005 : -0.01;
    // Min and max may be in either order.
    const float lo = std::min(getMin(), getMax()), hi = std::max(getMin(), getMax());
    setValue(std::clamp(static_cast<float>(getValue() + delta * step * sensitivity), lo, hi));
    if (listener) listener->valueChanged(this);
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult QxDisplay::onMouseUp(CPoint& where, const long& buttons, unsigned mouseIndex) {
    (void)where, (void)buttons, (void)mouseIndex;
    dragging = false;
    // Integer mode truncates the value once the drag ends.
    if (integerMode) setValue(std::trunc(getValue()));
    setDirty(true);
    return kMouseEventNotHandled;
}

void QxDisplay::onMouseCancelled(unsigned mouseIndex) {
    (void)mouseIndex;
    dragging = false;
    setDirty(true);
}

bool QxDisplay::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    (void)where, (void)buttons;
    if (!getMouseEnabled() || !isVisible()) return false;
    const float lo = std::min(getMin(), getMax()), hi = std::max(getMin(), getMax());
    // Each unit of wheel distance changes the value by 0.0175: a distance of 2 adds 0.035.
    setValue(std::clamp(getValue() + distance * 0.0175f, lo, hi));
    if (listener) listener->valueChanged(this);
    setDirty(true);
    return true;
}

void drawMultiLineRegular(CDrawContext* context, const char* text, int alignment, CRect r, int lineHeight) {
    if (!context || !text) return;
    const int lines = getnumLineBreaks(text);
    char line[kQxPathSize];
    const auto align = static_cast<CHoriTxtAlign>(std::clamp(alignment, 0, 2));
    // Rows of unreadable lines are left empty but keep their place.
    for (int i = 0; i <= lines; ++i)
        if (getLine(static_cast<unsigned>(i), line, text, sizeof(line)))
            context->drawString(line, band(r, i, lineHeight), false, align);
}

long drawMultiLineRegularFeedback(CDrawContext* context, const char* text, int alignment, CRect r,
                                  int lineHeight) {
    if (!context || !text) return 0;
    const int lines = getnumLineBreaks(text);
    char line[kQxPathSize];
    const auto align = static_cast<CHoriTxtAlign>(std::clamp(alignment, 0, 2));
    long largestExcess = 0, smallestSpare = 10000;
    bool overflow = false;
    for (int i = 0; i <= lines; ++i) {
        if (!getLine(static_cast<unsigned>(i), line, text, sizeof(line))) line[0] = 0;
        const CRect b = band(r, i, lineHeight);
        context->drawString(line, b, false, align);
        const long width = context->getStringWidth(line);
        if (width >= b.width()) {
            largestExcess = overflow ? std::max(largestExcess, width - b.width()) : width - b.width();
            overflow = true;
        } else {
            smallestSpare = std::min(smallestSpare, b.width() - width);
        }
    }
    return overflow ? largestExcess : -smallestSpare;
}

std::vector<std::string> wrapLines(const std::string& text,
                                   const std::function<double(const std::string&)>& width, double available) {
    // The longest beginning of s that fits and ends on a character's boundary, at least one
    // character; `whole` tells whether that is all of s. The characters tried double until one
    // count does not fit, then the cut is halved between: a long word costs about what its lines
    // hold, not its whole length for every line.
    auto fittingPrefix = [&](const std::string& s, bool& whole) {
        whole = false;
        if (s.empty()) return size_t(0);
        std::vector<size_t> ends; // ends[i]: the bytes of the first i + 1 characters
        const auto reach = [&](size_t count) {
            size_t at = ends.empty() ? 0 : ends.back();
            // Continuation bytes (10xxxxxx) are skipped, so a cut never splits a UTF-8 character.
            while (ends.size() < count && at < s.size()) {
                ++at;
                while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xc0) == 0x80) ++at;
                ends.push_back(at);
            }
            return std::min(count, ends.size());
        };
        const auto fits = [&](size_t count) { return width(s.substr(0, ends[count - 1])) <= available; };
        size_t fit = 0, over = 0; // counts of characters known to fit, and not to
        // E.g. a 10-character word of which 6 fit: counts 1, 2, 4 fit and 8 does not, then 6 fits
        // and 7 does not, giving 6 characters.
        for (size_t count = 1; !over; count *= 2) {
            const size_t n = reach(count);
            if (!fits(n)) {
                over = n;
            } else if (ends[n - 1] == s.size()) {
                whole = true;
                return s.size();
            } else {
                fit = n;
            }
        }
        while (over - fit > 1) {
            const size_t mid = (fit + over) / 2;
            (fits(mid) ? fit : over) = mid;
        }
        // At least one character is cut even when none fits, so wrapping always makes progress.
        return ends[std::max<size_t>(fit, 1) - 1];
    };
    std::vector<std::string> lines;
    // a line broken at a space does not end in it
    const auto push = [&lines](std::string l) {
        while (!l.empty() && l.back() == ' ') l.pop_back();
        lines.push_back(std::move(l));
    };
    std::string line;
    size_t pos = 0;
    bool whole = false;
    while (true) {
        const size_t end = std::min(text.find(' ', pos), text.size());
        const std::string word = text.substr(pos, end - pos);
        // The line already ends in the space added after the previous word.
        if (width(line + word) <= available) {
            line += word;
        } else {
            if (!line.empty()) {
                push(line);
                line = word;
            } else {
                const size_t n = fittingPrefix(word, whole);
                push(word.substr(0, n));
                line = word.substr(n);
            }
            // The rest keeps being cut until it fits whole and becomes the current line.
            while (!line.empty()) {
                const size_t n = fittingPrefix(line, whole);
                if (whole) break;
                push(line.substr(0, n));
                line = line.substr(n);
            }
        }
        // The last line is always pushed, so an empty text gives one empty line; repeated spaces
        // only add spaces that push strips at line ends.
        if (end >= text.size()) {
            push(line);
            return lines;
        }
        line += ' ';
        pos = end + 1;
    }
}

void drawMultiLineAutoLineBreak(CDrawContext* context, const char* text, int alignment, CRect r,
                                int lineHeight) {
    if (!context || !text) return;
    const auto align = static_cast<CHoriTxtAlign>(std::clamp(alignment, 0, 2));
    // Rows go down from r.top, one lineHeight apart.
    long top = r.top;
    const auto lines = wrapLines(
        text, [context](const std::string& s) { return double(context->getStringWidth(s.c_str())); },
        double(r.width()));
    for (const std::string& line : lines) {
        context->drawString(line.c_str(), CRect(r.left, top, r.right, top + lineHeight), false, align);
        top += lineHeight;
    }
}

void buildCutmode2String(const char* text, char* out, unsigned long n) {
    if (!text || !out) return;
    const size_t length = std::strlen(text);
    // The output holds the first n characters, two dots and the last n, so out needs 2n + 3 bytes:
    // "abcdefgh" with n 2 gives "ab..gh", and "abc" with n 5 gives "abc..abc".
    if (n > length) n = length; // a shorter text than promised is not read past its end
    std::memcpy(out, text, n);
    out[n] = '.';
    out[n + 1] = '.';
    std::memcpy(out + n + 2, text + length - n, n);
    out[2 * n + 2] = 0;
}
