// The sample mapping editor: grid mapping, selection and moves by mouse, empty zones by
// double-click, zones from dropped files (span by pointer height), and the drawn grid and zones.
// A compact editor of 254 x 128 pixels makes a key two pixels wide.
#include "QxMappingEditor.h"
#include "QxRompler.h"
#include "SamplerViewsTestSupport.h"
#include "SamplersTestSupport.h"
#include "gui/GuiControlsTestSupport.h"

#include <gtest/gtest.h>
#include <memory>

using namespace samplertest;

namespace {

using VSTGUI::CColor;
using VSTGUI::CControl;
using VSTGUI::CControlListener;
using VSTGUI::CDragContainer;
using VSTGUI::CPoint;
using VSTGUI::CRect;
using VSTGUI::kDoubleClick;
using VSTGUI::kLButton;
using VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
using VSTGUI::kMouseEventHandled;
using VSTGUI::kMouseEventNotHandled;

// The fixture owns the zones and frees them in TearDown. Each test points editor->zones at this
// vector before zones take part.
class MappingEditor : public ::testing::Test {
protected:
    PrefsScope prefs;
    AudioTempDir dir;
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(300, 160);
    ValueRecorder owner;
    QxMappingEditor* editor = nullptr;
    std::vector<QxSampleZone*> zones;

    void SetUp() override {
        editor = new QxMappingEditor(CRect(0, 0, 254, 128), &owner, 3, frame.get(), true);
        frame->addView(editor);
    }
    void TearDown() override {
        for (QxSampleZone* z : zones) delete z;
    }
    // The root key starts at the low key, so a later move can be checked on all three key fields.
    QxSampleZone* addZone(int low, int high, int vlow, int vhigh) {
        auto* z = new QxSampleZone();
        z->keyLow = low, z->keyHigh = high, z->rootKey = low, z->velocityLow = vlow, z->velocityHigh = vhigh;
        zones.push_back(z);
        return z;
    }
    VSTGUI::CMouseEventResult down(long x, long y, long buttons = kLButton) {
        return guitest::pressAt(*frame, x, y, buttons);
    }
    std::string wav(const std::string& name) {
        const std::string path = dir.path(name);
        EXPECT_TRUE(writeSignal(path, {sine(4000, 100.0, 0.5f)}, 44100));
        return path;
    }
};

// Each key column is two pixels wide, so key 60 starts at 120 and pixel 121 maps back to 60.
// Velocity runs upward: 127 is at the top and 0 at row 128. By these cases pixel 64 reads velocity
// 63.
TEST_F(MappingEditor, GridMapping) {
    EXPECT_EQ(editor->keytopix(0), 0);
    EXPECT_EQ(editor->keytopix(60), 120);
    EXPECT_EQ(editor->keytopix(128), 256) << "key 127's column ends one column beyond the grid";
    EXPECT_EQ(editor->velotopix(127), 0);
    EXPECT_EQ(editor->velotopix(0), 128);
    EXPECT_EQ(editor->pixtokey(121), 60);
    EXPECT_EQ(editor->pixtoVelo(64), 63);
}

// With no zone list, a forced repaint leaves the pixel unchanged and a press is declined.
TEST_F(MappingEditor, WithoutZoneListNothingIsDrawnOrTaken) {
    const CColor before = guitest::pixelAfterIdle(*frame, 11, 100);
    editor->setDirty(true);
    EXPECT_EQ(guitest::pixelAfterIdle(*frame, 11, 100), before);
    EXPECT_EQ(down(50, 50), kMouseEventNotHandled);
}

TEST_F(MappingEditor, ClicksSelectTheLastZoneUnderThePointerAndDragsMoveIt) {
    editor->zones = &zones;
    QxSampleZone* a = addZone(10, 30, 0, 127);
    QxSampleZone* b = addZone(20, 40, 0, 63);
    // Point (51, 98) is key 25 at about velocity 29, which both zones contain. The zone added
    // later wins, and the press reports value 0.
    EXPECT_EQ(down(51, 98), kMouseEventHandled); // key 25, velocity about 30: both zones
    EXPECT_EQ(editor->selectedZone, b);
    EXPECT_EQ(owner.values, (std::vector<float>{0.0f}));

    CPoint p(55, 98); // two key columns to the right
    // A 4-pixel drag moves the selected zone two keys, low, high and root alike, and leaves the
    // other zone alone. The release reports value 1.
    frame->onMouseMoved(p, kLButton, 0);
    frame->onMouseUp(p, 0, 0);
    EXPECT_EQ(b->keyLow, 22);
    EXPECT_EQ(b->keyHigh, 42);
    EXPECT_EQ(b->rootKey, 22);
    EXPECT_EQ(a->keyLow, 10);
    EXPECT_EQ(owner.values.back(), 1.0f);

    // A press on an empty spot clears the selection and still reports a value, making the third.
    down(17, 10); // key 8: no zone
    EXPECT_EQ(editor->selectedZone, nullptr);
    EXPECT_EQ(owner.values.size(), 3u);
}

TEST_F(MappingEditor, DoubleClickAddsAnEmptyZoneAndKeepsTheSelection) {
    editor->zones = &zones;
    QxSampleZone* a = addZone(10, 30, 0, 127);
    down(41, 50);
    CPoint p(41, 50);
    frame->onMouseUp(p, 0, 0);
    ASSERT_EQ(editor->selectedZone, a);
    // A double-click at x 121 (key 60) adds a one-key zone with full velocity and no sample. It
    // asks for no move or release events and keeps the earlier selection.
    EXPECT_EQ(down(121, 50, kLButton | kDoubleClick), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    ASSERT_EQ(zones.size(), 2u);
    const QxSampleZone& z = *zones[1];
    EXPECT_EQ(std::vector<int>({z.keyLow, z.keyHigh, z.rootKey, z.velocityLow, z.velocityHigh}),
              std::vector<int>({60, 60, 60, 0, 127}));
    EXPECT_EQ(z.sample.left, nullptr);
    EXPECT_EQ(editor->selectedZone, a);
}

TEST_F(MappingEditor, DroppedFilesMakeZonesSpacedByPointerHeight) {
    editor->zones = &zones;
    const std::vector<std::string> files = {wav("kick.wav"), dir.path("missing.wav"), wav("snare.wav")};
    struct Case {
        long y;
        int span;
    } cases[] = {{127, 0}, {0, 24}};
    // The pointer row sets how many keys each file gets. Row 127 gives one key each (span 0) and
    // row 0 gives 25 keys each. Zone i starts at 20 + i * (span + 1). For example, with span 24
    // the third zone starts at 70 and ends at 94.
    for (const Case& c : cases) {
        for (QxSampleZone* z : zones) delete z;
        zones.clear();
        CDragContainer drag(CDragContainer::kFile, files);
        const CPoint where(41, c.y); // key 20
        editor->onDragEnter(&drag, where);
        editor->onDragMove(&drag, where);
        EXPECT_EQ(editor->hoverNames, (std::vector<std::string>{"kick", "missing", "snare"}));
        // hoverNames holds each file's name without its extension. After the drop, hovering is
        // cleared and the first new zone is selected.
        EXPECT_TRUE(editor->onDrop(&drag, where));
        ASSERT_EQ(zones.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(zones[i]->keyLow, 20 + i * (c.span + 1)) << c.y;
            EXPECT_EQ(zones[i]->keyHigh, 20 + i * (c.span + 1) + c.span) << c.y;
            EXPECT_EQ(zones[i]->sample.left != nullptr, i != 1) << "a file that fails still makes a zone";
        }
        EXPECT_EQ(editor->selectedZone, zones[0]);
        EXPECT_EQ(editor->hovering, 0);
    }

    std::vector<QxSampleZone*> created;
    const char* paths[] = {files[0].c_str(), files[2].c_str()};
    // This overload appends to the zone list and returns the new zones in created. At (121, 5)
    // they start at 60 and 61, one key each, and the selection from the loop stays.
    editor->onDrop(paths, 2, 0, CPoint(121, 5), &created);
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[1]->keyLow, 61);
    EXPECT_EQ(created[1], zones.back());
    EXPECT_EQ(editor->selectedZone, zones[0]);
}

TEST_F(MappingEditor, DrawsKeyColumnsAndZonesBySampleState) {
    editor->zones = &zones;
    QxSampleZone* empty = addZone(40, 45, 0, 127);
    QxSampleZone* full = addZone(70, 80, 0, 127);
    ASSERT_TRUE(full->sample.load(wav("pad.wav").c_str(), nullptr, nullptr));
    QxSampleZone* chosen = addZone(100, 110, 0, 127);
    editor->selectedZone = chosen;
    (void)empty;
    editor->setDirty(true);
    // At row 100, key columns show a light grey for C, dark for black keys and mid grey for other
    // white keys. Zones draw over them: red without a sample, green with one, and white when
    // selected. For example, x 85 is key 42, inside the empty zone.
    frame->idle();
    struct Case {
        long x;
        CColor colour;
    } cases[] = {
        {1, {220, 220, 220, 255}},  // key 0, a C
        {3, {100, 100, 100, 255}},  // key 1, black
        {5, {150, 150, 150, 255}},  // key 2, white
        {85, {255, 0, 0, 255}},     // the zone without samples
        {150, {0, 255, 0, 255}},    // the zone with samples
        {210, {255, 255, 255, 255}} // the selected zone
    };
    for (const Case& c : cases) {
        const CColor p = frame->getPixel(c.x, 100);
        EXPECT_EQ(std::vector<int>({p.red, p.green, p.blue}),
                  std::vector<int>({c.colour.red, c.colour.green, c.colour.blue}))
            << "x " << c.x;
    }
}

} // namespace
