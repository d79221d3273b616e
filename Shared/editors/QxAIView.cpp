/*
 * Animates the brush display. Each tick moves every brush by its modulators, fires colour, speed
 * and gathering events on step counts, then stamps each brush's 14 x 14 alpha map into the buffer
 * and premultiplies the columns they span. Because the counters are static, every view follows one
 * shared schedule. All randomness comes from the library generator, as a value or as its raw state
 * after a draw.
 */
#include "QxAIView.h"

#include "QxAlphaMaps.h"
#include "QxFrame.h"
#include "QxLIB.h"

#include <algorithm>

using namespace VSTGUI;

namespace {

// This is 2^-32, so a raw 32-bit state multiplied by it lies in -0.5..0.5.
constexpr float k2Pow32Inv = 2.3283064365386963e-10f;

// One draw of the library generator: its raw state.
int32_t rawDraw() {
    QxLIB::getRandValue(0);
    return QxLIB::getRandState();
}

float randomValue() {
    return QxLIB::getRandValue(0);
}

// centre + d * span / 2^31, the sum truncated towards zero
int32_t randomAround(int32_t centre, int32_t span) {
    // For example, randomAround(55, 15) gives 40 for the lowest state and at most 69 for the
    // highest, because the sum is truncated.
    const double d = static_cast<double>(rawDraw());
    return static_cast<int32_t>(centre + d * span / 2147483648.0);
}

float keepUnit(float v) {
    if (!(v >= 0.0f)) return 0.0f; // below 0, or not a number
    return v > 1.0f ? 1.0f : v;
}

} // namespace

int32_t QxAIView::stepCount = 0;
int32_t QxAIView::nextTrigger = 50;

void QxRunModulator2::trigger() {
    // The step added is 0.005 ± 0.005. The clamp to 0.001..0.01 also undoes any earlier reversal,
    // so the draw below decides the sign afresh.
    value = value + 0.005f + static_cast<float>(rawDraw()) * 0.01f * k2Pow32Inv;
    value = std::clamp(value, 0.001f, 0.01f);
    if (randomValue() > 0.6f) value = -value;
}

QxBrush::~QxBrush() {
    for (QxGenericModulator* m : xModulators) delete m;
    for (QxGenericModulator* m : yModulators) delete m;
}

void QxBrush::tick() {
    float dx = 0.0f, dy = 0.0f;
    for (QxGenericModulator* m : xModulators) dx += m->tick();
    for (QxGenericModulator* m : yModulators) dy += m->tick();
    x = keepUnit(x + dx);
    y = keepUnit(y + dy);
}

QxAIView::QxAIView(const VSTGUI::CRect& size, CControlListener* listener, long tag, QxFrame* frame)
    : QxControl(size, listener, tag, frame),
      buffer(new QxBufferAlpha(static_cast<int>(size.width()), static_cast<int>(size.height()), frame)) {
    buffer->clearAlpha();
    setMouseEnabled(false);
    auto makeModulator = [] {
        QxGenericModulator* m = nullptr;
        if (randomValue() > 0.5f)
            m = new QxRunModulator;
        else
            m = new QxRunModulator2;
        // The starting speed is 0.0025 ± 0.0005 of the view per step.
        m->value = static_cast<float>(rawDraw()) * 0.001f * k2Pow32Inv + 0.0025f;
        return m;
    };
    for (QxBrush& b : brushes) {
        b.xModulators.push_back(makeModulator());
        b.yModulators.push_back(makeModulator());
    }
}

QxAIView::~QxAIView() {
    delete buffer;
}

void QxAIView::update(CDrawContext*) {
    for (int i = 0; i < 5; ++i) tick();
}

void QxAIView::tick() {
    const float vw = static_cast<float>(size.width());
    const float vh = static_cast<float>(size.height());
    ++stepCount;
    for (QxBrush& b : brushes) b.tick();

    // The zero test guards the modulo; the period drawn below is 40..69 steps.
    if (nextTrigger != 0 && stepCount % nextTrigger == 0) {
        nextTrigger = randomAround(55, 15);
        for (QxBrush& b : brushes) {
            b.colour.red = static_cast<unsigned char>(randomAround(127, 127));
            b.colour.green = static_cast<unsigned char>(randomAround(127, 127));
            b.x = randomValue();
            b.y = randomValue();
        }
    }
    // Every 213 steps the x modulators are triggered; only QxRunModulator2 reacts to a trigger.
    if (stepCount % 213 == 0) {
        for (QxBrush& b : brushes) {
            b.colour.blue = static_cast<unsigned char>(randomAround(127, 127));
            for (QxGenericModulator* m : b.xModulators) m->trigger();
        }
    }
    if (stepCount % 77 == 0) {
        float r[6];
        for (float& v : r) v = randomValue();
        // Either only the vertical speeds change, or the brushes also jump. If r[5] <= 0.7 they
        // all go to (r[2], r[3]); otherwise even-indexed brushes go to (r[0], r[1]) and odd ones
        // to (r[2], r[3]).
        if (r[4] <= 0.4f) {
            for (QxBrush& b : brushes)
                for (QxGenericModulator* m : b.yModulators) m->trigger();
        } else {
            const bool onePoint = r[5] <= 0.7f;
            for (int i = 0; i < kNumBrushes; ++i) {
                QxBrush& b = brushes[i];
                for (QxGenericModulator* m : b.yModulators) m->trigger();
                // This pushes the next colour change past now, because stepCount % nextTrigger
                // reaches zero only when stepCount equals it. For example, at step 154 with a draw
                // of 75, colours next change at step 329. The value from the last pass is the one
                // kept.
                nextTrigger = stepCount + 100 + randomAround(75, 75);
                const bool first = !onePoint && i % 2 == 0;
                b.x = first ? r[0] : r[2];
                b.y = first ? r[1] : r[3];
            }
        }
    }

    // Tracks the span of stamped columns so premult covers only that span; if every brush lands on
    // one column, nothing is premultiplied.
    int32_t smallest = 400, largest = 0;
    for (QxBrush& b : brushes) {
        const int32_t px = static_cast<int32_t>(vw * b.x);
        const int32_t py = static_cast<int32_t>(vh * b.y);
        buffer->drawAlphaMap(b.colour, px, py, s_AlphaMap, 14);
        smallest = std::min(smallest, px);
        largest = std::max(largest, px);
    }
    if (buffer->getHeight() != 0 && smallest < largest) buffer->premult(smallest, largest);
}

void QxAIView::draw(CDrawContext* context) {
    if (!isVisible()) return;
    if (COffscreenContext* image = buffer->getBitmap()->getOffscreen())
        image->copyFrom(context, size, CPoint(0, 0), false, -1);
    setDirty(false);
}

void QxAIView::drawRect(CDrawContext* context, const VSTGUI::CRect& area) {
    if (!isVisible()) return;
    VSTGUI::CRect part(area);
    part.bound(size);
    // The source offset is the area's position inside the view, since the buffer starts at the
    // view's top-left.
    if (COffscreenContext* image = buffer->getBitmap()->getOffscreen(); image && !part.isEmpty())
        image->copyFrom(context, part, CPoint(part.left - size.left, part.top - size.top), false, -1);
    setDirty(false);
}

void QxAIView::setViewSize(VSTGUI::CRect& rect, bool) {
    if (rect.width() == size.width() && rect.height() == size.height()) return;
    // Negative sizes become 0. The offscreen image is replaced, and the buffer re-reads its pixels
    // before it takes the new dimensions.
    const long w = std::max<long>(rect.width(), 0), h = std::max<long>(rect.height(), 0);
    buffer->getBitmap()->setOffscreen(new COffscreenContext(frame, w, h, kBlackCColor, true));
    buffer->initUseBmpData();
    buffer->setDimension(static_cast<int>(w), static_cast<int>(h));
    buffer->clearAlpha();
}
