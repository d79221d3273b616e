// The browser's two filters: the smart list (columns, tag, author and folder choices, painting)
// and the tag cloud (display texts, combined tag choices, hover shimmer, animation, ring layout).
#include "preset_views_support.h"

#include "COffscreenContext.h"
#include "QxBitmap.h"
#include "QxButton.h"
#include "QxPictureFont.h"
#include "QxPresetTagCloud.h"
#include "QxSmartListView.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace VSTGUI;
using namespace presets_views_test;

namespace {

// presets 0..4; A on 1, 2, 3 and B on 2, 3, 4 (preset 0 carries neither)
std::vector<PresetSpec> taggedPresets() {
    // Folders Bass and bass differ only in case. Unused tag slots are empty strings and count as
    // the empty tag: preset 2 has one such slot and preset 3 has two.
    return {
        {"P0", "Lead", "ANN", {"C", "", "", ""}},   {"P1", "Bass", "BOB", {"A", "C", "", ""}},
        {"P2", "Bass", "ANN", {"A", "B", "D", ""}}, {"P3", "bass", "ANN", {"B", "A", "", ""}},
        {"P4", "Lead", "BOB", {"B", "", "", ""}},
    };
}

// Filter results are compared in sorted form, so the order in which the browser collects them does
// not matter.
std::vector<uint32_t> sorted(std::vector<uint32_t> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Position of the named tag in storage.tagList, or -1 when no tag has that name.
int tagPosition(const QxPresetStorage& storage, const std::string& name) {
    for (uint32_t i = 0; i < storage.numTags; ++i)
        if (storage.tagList[i].name == name) return static_cast<int>(i);
    return -1;
}

} // namespace

// makeSmartList adds the list at (200, 150) in the browser and stores it as browser->smartList, so
// browser messages reach it. Cell rectangles are therefore offset by that origin.
class SmartListTest : public BrowserTest {
protected:
    QxSmartListView* makeSmartList(const CRect& r = CRect(0, 0, 195, 140)) {
        smart = new QxSmartListView(r, browser, kQxBrowserSmartList, frame.get(), &storage, browser);
        browser->smartList = smart;
        browser->addControl(smart, 200, 150);
        return smart;
    }
    QxSmartListView* smart = nullptr;
};

// Thirty tags plus the empty one give 31 entries. With 14-pixel rows, a 168-high view holds 12
// rows, so 31 entries need three columns, each 100 pixels wide in a 300-wide view.
TEST_F(SmartListTest, EntriesFillColumnsTopToBottom) {
    std::vector<PresetSpec> specs;
    for (int i = 0; i < 30; ++i)
        specs.push_back({"P", "F", "A", {"T" + std::to_string(100 + i), "", "", ""}});
    fill(storage, specs);
    build();
    makeSmartList(CRect(0, 0, 300, 12 * 14)); // 12 rows
    ASSERT_EQ(smart->tagInfos.size(), 31u) << "30 tags and the empty one";
    EXPECT_EQ(smart->columns(), 3);
    EXPECT_EQ(smart->cellOf(12), CRect(300, 150, 400, 164)) << "entry 12 opens the second column";
    EXPECT_EQ(smart->cellOf(11), CRect(200, 150 + 11 * 14, 300, 150 + 12 * 14));

    // A storage with no tags still reports one column.
    QxPresetStorage none;
    QxSmartListView empty(CRect(0, 0, 100, 100), nullptr, 13, frame.get(), &none, browser);
    EXPECT_EQ(empty.columns(), 1);
}

// Tags mode shows the smart list and hides the cloud. Chosen tags combine, keeping only presets
// that carry all of them. Each entry's count then tells how many of the remaining presets carry
// that tag, and a tag with count 0 can't be chosen.
TEST_F(SmartListTest, ChosenTagsCombineAndCountTheRemainingPresets) {
    fill(storage, taggedPresets());
    build();
    makeSmartList();
    QxButton tagsMode(CRect(0, 0, 1, 1), nullptr, kQxBrowserShowTags, nullptr, "", false, 0);
    browser->valueChanged(&tagsMode);
    ASSERT_TRUE(smart->isVisible());
    ASSERT_FALSE(browser->tagCloud->isVisible());
    // entries sorted by name: "" (the empty tag), A, B, C, D
    std::vector<std::string> names;
    for (const QxTagInfo& info : smart->tagInfos) names.push_back(info.name);
    ASSERT_EQ(names, (std::vector<std::string>{"", "A", "B", "C", "D"}));
    auto clickEntry = [&](int k) {
        const CRect cell = smart->cellOf(k);
        click(CPoint(cell.left + 5, cell.top + 5));
    };
    clickEntry(1); // A
    EXPECT_EQ(sorted(storage.result), (std::vector<uint32_t>{1, 2, 3}));
    clickEntry(2); // B
    EXPECT_EQ(sorted(storage.result), (std::vector<uint32_t>{2, 3})) << "presets carrying A and B";
    EXPECT_EQ(smart->tagInfos[1].count, 2u);
    EXPECT_EQ(smart->tagInfos[3].count, 0u) << "C is on neither";
    EXPECT_EQ(smart->tagInfos[4].count, 1u) << "D is on preset 2";
    clickEntry(3); // C: count 0, can't be chosen
    EXPECT_FALSE(storage.tagList[tagPosition(storage, "C")].selected);
    EXPECT_EQ(sorted(storage.result), (std::vector<uint32_t>{2, 3}));

    QxButton reset(CRect(0, 0, 1, 1), nullptr, kQxBrowserReset, nullptr, "", false, 0);
    // Reset clears every choice, so all five presets are listed again and the counts return to
    // their full values.
    browser->valueChanged(&reset);
    EXPECT_EQ(storage.result.size(), 5u);
    EXPECT_EQ(smart->tagInfos[1].count, 3u) << "full counts again";
}

// In authors mode, entry 1 is BOB with presets 1 and 4. A second click on the chosen entry sets
// the value to -1, clears the chosen name and lifts the filter.
TEST_F(SmartListTest, ClickingTheChosenAuthorAgainClearsTheChoice) {
    fill(storage, taggedPresets());
    build();
    makeSmartList();
    QxButton authorsMode(CRect(0, 0, 1, 1), nullptr, kQxBrowserShowAuthors, nullptr, "", false, 0);
    browser->valueChanged(&authorsMode);
    ASSERT_EQ(smart->tagInfos.size(), 2u);
    EXPECT_EQ(smart->tagInfos[1].name, "BOB");
    EXPECT_EQ(smart->tagInfos[1].count, 2u);
    const CRect cell = smart->cellOf(1);
    click(CPoint(cell.left + 5, cell.top + 5));
    EXPECT_EQ(sorted(storage.result), (std::vector<uint32_t>{1, 4}));
    EXPECT_EQ(smart->selectedName, "BOB");
    click(CPoint(cell.left + 5, cell.top + 5));
    EXPECT_EQ(smart->getValue(), -1.0f);
    EXPECT_EQ(smart->selectedName, kQxSmartListNoChoice);
    EXPECT_EQ(storage.result.size(), 5u);
}

// Folder names sort by byte value, so Bass and Lead come before bass. Choosing bass keeps only
// preset 3, not the two Bass presets.
TEST_F(SmartListTest, FoldersAreListedInByteOrderAndFilterByExactName) {
    fill(storage, taggedPresets());
    build();
    makeSmartList();
    QxButton foldersMode(CRect(0, 0, 1, 1), nullptr, kQxBrowserShowFolders, nullptr, "", false, 0);
    browser->valueChanged(&foldersMode);
    std::vector<std::string> names;
    for (const QxTagInfo& info : smart->tagInfos)
        names.push_back(info.name + ":" + std::to_string(info.count));
    EXPECT_EQ(names, (std::vector<std::string>{"Bass:2", "Lead:2", "bass:1"}));
    EXPECT_EQ(smart->selectedName, kQxSmartListNoFolder);
    const CRect cell = smart->cellOf(2);
    click(CPoint(cell.left + 5, cell.top + 5));
    EXPECT_EQ(storage.result, (std::vector<uint32_t>{3}));
}

TEST_F(SmartListTest, EntriesDrawTheirTextAndCountAndTheChosenOnesTheirHighlight) {
    fill(storage, taggedPresets());
    build();
    makeSmartList();
    browser->tagCloud->setVisible(false);
    smart->font = kNormalFont;
    smart->fontSize = 12;
    smart->fontColor = kWhiteCColor;
    frame->render();
    // Counts pixels with green above 200 inside a cell, which tells drawn white text from the
    // background.
    auto lit = [&](const CRect& cell) {
        int n = 0;
        for (long y = cell.top; y < cell.bottom; ++y)
            for (long x = cell.left; x < cell.right; ++x)
                if (frame->getPixel(x, y).green > 200) ++n;
        return n;
    };
    EXPECT_GT(lit(smart->cellOf(1)), 10) << "A(3)";
    // There are five entries, so a cell past them draws nothing.
    EXPECT_EQ(lit(smart->cellOf(6)), 0) << "no sixth entry";
}

class TagCloudTest : public BrowserTest {
protected:
    QxPresetTagCloud* cloud() { return browser->tagCloud; }
    // Finds the cloud entry whose index equals the tag's position in storage. Otherwise it returns
    // a shared empty entry whose rect is empty.
    const QxTagInfo& info(const std::string& name) {
        const int tag = tagPosition(storage, name);
        for (const QxTagInfo& i : cloud()->tagInfos)
            if (i.index == tag) return i;
        static QxTagInfo none;
        return none;
    }
    uint64_t drawCount(const std::string& name) {
        // Returns the count of the tag's draw-list entry, or all ones when the tag is not in the
        // draw list.
        const int tag = tagPosition(storage, name);
        for (const auto& e : cloud()->drawList)
            if (cloud()->tagInfos[e.index].index == tag) return e.count;
        return ~0ull;
    }
    // a press in the middle of the tag's rectangle
    void clickTag(const std::string& name) {
        // Asserts the rectangle is not empty first, so a tag that was never laid out fails clearly
        // instead of clicking at the origin.
        const CRect r = info(name).rect;
        ASSERT_FALSE(r.isEmpty()) << name;
        click(CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
};

// Long names are cut to eleven letters plus a dot, so SIXTEEN-LETTERS! becomes SIXTEEN-LET. Short
// names such as X and the empty tag show their preset count instead; both are on all seven
// presets.
TEST_F(TagCloudTest, LongNamesAreCutAndOneLetterNamesShowTheirCount) {
    std::vector<PresetSpec> specs(7, PresetSpec{"P", "F", "A", {"X", "", "", ""}});
    specs[0].tags[1] = "SIXTEEN-LETTERS!";
    fill(storage, specs);
    build();
    EXPECT_EQ(info("X").name, "7");
    EXPECT_EQ(info("SIXTEEN-LETTERS!").name, "SIXTEEN-LET.");
    EXPECT_EQ(info("").name, "7") << "the empty tag of all seven presets";
}

// Choosing A starts a 19-step animation. Choosing B as well keeps presets 2 and 3, and the cloud
// shows only tags those presets carry. Each tag is counted once per occurrence.
TEST_F(TagCloudTest, ChosenTagsCombineAndTheCloudShowsTheTagsOfTheRemainingPresets) {
    fill(storage, taggedPresets());
    build();
    cloud()->setFont_Col_Sizes(kNormalFont, kWhiteCColor, 9, 10, 11, 12, 14);
    clickTag("A");
    EXPECT_EQ(sorted(storage.result), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(cloud()->animationSteps, 19);
    clickTag("B");
    EXPECT_EQ(sorted(storage.result), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(cloud()->selectedCount, 2);
    EXPECT_TRUE(info("A").visible);
    EXPECT_TRUE(info("B").visible);
    EXPECT_TRUE(info("D").visible);
    EXPECT_FALSE(info("C").visible) << "C is on neither preset 2 nor 3";
    EXPECT_EQ(drawCount("A"), 2u);
    EXPECT_EQ(drawCount("D"), 1u);
    EXPECT_EQ(drawCount(""), 3u) << "tags counted again per preset: two empty tags of preset 3, one of 2";

    // Clicking chosen tags again unchooses them and restores the full list and counts.
    clickTag("A");
    clickTag("B");
    EXPECT_EQ(storage.result.size(), 5u);
    EXPECT_EQ(cloud()->selectedCount, 0);
    EXPECT_TRUE(info("C").visible);
    EXPECT_EQ(drawCount("A"), 3u) << "the full count again";
}

// A chosen tag whose preset list was emptied is unchosen by applyFilter and left out of
// selectedCount.
TEST_F(TagCloudTest, ATagWhosePresetsWentIsUnchosenByTheNextFilter) {
    fill(storage, taggedPresets());
    build();
    storage.tagList[tagPosition(storage, "D")].selected = true;
    storage.tagList[tagPosition(storage, "D")].presets.clear();
    cloud()->applyFilter();
    EXPECT_FALSE(storage.tagList[tagPosition(storage, "D")].selected);
    EXPECT_EQ(cloud()->selectedCount, 0);
}

// While the pointer rests on A, each idle sets hoveredTag, and hoverPhase follows the fake clock
// as the tens digit within each 100 ms: 1037 gives 3 and 1099 gives 9. After a click, each idle
// takes one step off the animation, so two idles go from 19 to 17.
TEST_F(TagCloudTest, TheHoveredTagShimmersWithTheClockAndTheAnimationCountsDown) {
    fill(storage, taggedPresets());
    build();
    cloud()->setFont_Col_Sizes(kNormalFont, kWhiteCColor, 9, 10, 11, 12, 14);
    const CRect r = info("A").rect;
    ASSERT_FALSE(r.isEmpty());
    frame->platformOnMouseMoved(CPoint(r.left + 2, r.top + 2), 0);
    for (int64_t ms : {1000, 1037, 1099}) {
        guitest::fakeClock() = ms;
        frame->idle();
        EXPECT_EQ(cloud()->hoveredTag, tagPosition(storage, "A"));
        EXPECT_EQ(cloud()->hoverPhase, static_cast<int>(ms % 100 / 10)) << ms;
    }
    frame->platformOnMouseMoved(CPoint(5, 5), 0);
    frame->idle();
    EXPECT_EQ(cloud()->hoveredTag, -1);

    clickTag("A");
    EXPECT_EQ(cloud()->animationSteps, 19);
    frame->idle();
    frame->idle();
    EXPECT_EQ(cloud()->animationSteps, 17);
}

// A double click toggles layoutMode between 0 and 1 and does not choose the tag under the pointer.
TEST_F(TagCloudTest, ADoubleClickSwitchesTheLayoutModeWithoutChoosing) {
    fill(storage, taggedPresets());
    build();
    cloud()->setFont_Col_Sizes(kNormalFont, kWhiteCColor, 9, 10, 11, 12, 14);
    const CRect r = info("A").rect;
    click(CPoint(r.left + 2, r.top + 2), kLButton | kDoubleClick);
    EXPECT_EQ(cloud()->layoutMode, 1);
    click(CPoint(r.left + 2, r.top + 2), kLButton | kDoubleClick);
    EXPECT_EQ(cloud()->layoutMode, 0);
    EXPECT_FALSE(storage.tagList[tagPosition(storage, "A")].selected);
}

// setupListView gives the first draw entry class 4 and centres it horizontally. The expected width
// takes 15 pixels per letter. Its top sits 16 pixels above the view's vertical middle (150 + 70),
// and it is 14 high.
TEST_F(TagCloudTest, TheRingLayoutCentresTheMostUsedTagInClassFour) {
    fill(storage, taggedPresets());
    build();
    QxPresetTagCloud* c = cloud();
    c->setFont_Col_Sizes(kNormalFont, kWhiteCColor, 9, 10, 11, 12, 14);
    c->setupListView(); // without the spreading
    // A and B have three presets each; the first of them after sorting is the centre
    const auto& centre = c->drawList[0];
    EXPECT_EQ(centre.sizeClass, 4);
    const QxTagInfo& top = c->tagInfos[centre.index];
    const long w = static_cast<long>(top.name.size()) * 15;
    const CRect view = c->getViewSize(); // (200, 150) 195 x 140
    EXPECT_EQ(top.rect,
              CRect(200 + 195 / 2 - w / 2, 150 + 70 - 16, 200 + 195 / 2 - w / 2 + w, 150 + 70 - 16 + 14));
    (void)view;
    // Every entry after the first has a class below 4.
    for (size_t k = 1; k < c->drawList.size(); ++k) EXPECT_LT(c->drawList[k].sizeClass, 4);
}

TEST_F(TagCloudTest, SpreadingClosesASmallLeftMarginOnePixelPerBand) {
    fill(storage, taggedPresets());
    build();
    QxPresetTagCloud* c = cloud();
    // one visible tag 12 pixels from the left edge, reaching past the centre on the right
    for (QxTagInfo& i : c->tagInfos) i.visible = false;
    // Only entry 0 is visible, so no other rectangle limits where it moves.
    c->tagInfos[0].visible = true;
    c->tagInfos[0].rect = CRect(212, 210, 390, 230);
    c->drawList = {{0, 1, 4, 0}};
    c->tryToExpand();
    // left: 12 bands of (297 - 200) / 12 = 8 pixels move it by 1 each while it stays right of
    // the edge; top: a 60-pixel margin becomes 15 bands of 4 pixels moving it by 4 each, unchecked;
    // right: a margin of 5 stays; bottom: nothing lies below the lines
    EXPECT_EQ(c->tagInfos[0].rect, CRect(201, 142, 379, 162));
}

TEST_F(TagCloudTest, TheSpiralCentresTheFirstTagAndPlacesTheOthersWithoutOverlap) {
    // Tag k is on k+1 presets, so TAG100 is on one and TAG111 on twelve, 78 presets in all. Each
    // preset has three empty slots, which makes the empty tag the most used.
    std::vector<PresetSpec> specs;
    for (int i = 0; i < 12; ++i)
        for (int k = 0; k <= i; ++k)
            specs.push_back({"P", "F", "A", {"TAG" + std::to_string(100 + i), "", "", ""}});
    fill(storage, specs);
    build();
    QxPresetTagCloud* c = cloud();
    c->setFont_Col_Sizes(kNormalFont, kWhiteCColor, 9, 10, 11, 12, 14);
    c->layoutMode = 2;
    c->applyFilter();
    c->setupTextSpiral();
    const CRect view = c->getViewSize();
    const QxTagInfo& centre = c->tagInfos[c->drawList[0].index];
    EXPECT_EQ(centre.name, "78") << "the empty tag of every preset leads, shown as its count";
    EXPECT_EQ(c->drawList[0].sizeClass, 4);
    EXPECT_EQ(centre.rect.height(), 14);
    EXPECT_LE(std::abs((centre.rect.left + centre.rect.right) / 2 - (view.left + view.width() / 2)), 1);
    // The 14-high centre tag is centred on the view's middle row, 70 pixels below its top.
    EXPECT_EQ(centre.rect.top, view.top + 70 - 7);
    int placed = 0;
    // Every pair of placed rectangles is checked for overlap; rectangles left empty count as
    // unplaced.
    for (size_t a = 0; a < c->drawList.size(); ++a) {
        const CRect ra = c->tagInfos[c->drawList[a].index].rect;
        if (ra.isEmpty()) continue;
        ++placed;
        for (size_t b = a + 1; b < c->drawList.size(); ++b) {
            const CRect rb = c->tagInfos[c->drawList[b].index].rect;
            const bool overlap = !rb.isEmpty() && ra.left < rb.right && rb.left < ra.right &&
                                 ra.top < rb.bottom && rb.top < ra.bottom;
            EXPECT_FALSE(overlap) << a << " and " << b;
        }
    }
    EXPECT_GT(placed, 1);
    EXPECT_LT(c->drawList.back().sizeClass, 4) << "classes step down after every fifth tag";
}

// The first tag of each top edge is placed even when it passes the view, so every turn places one
// and the spiral ends with every tag placed.
TEST_F(TagCloudTest, TagsWiderThanTheViewStillEndTheSpiral) {
    fill(storage, {{"P",
                    "F",
                    "A",
                    {"AN-EXTREMELY-LONG-TAG", "ANOTHER-VERY-LONG-TAG", "YET-ANOTHER-LONG-ONE", "LAST"}}});
    build();
    // A separate 60 by 60 cloud, set up by hand with initalSetup and applyFilter before the spiral
    // runs.
    QxPresetTagCloud narrow(CRect(0, 0, 60, 60), nullptr, 14, frame.get(), &storage, browser);
    narrow.setFont_Col_Sizes(kNormalFont, kWhiteCColor, 9, 10, 11, 12, 14);
    narrow.initalSetup();
    narrow.applyFilter();
    narrow.setupTextSpiral();
    int empty = 0;
    // Counts draw entries left without a rectangle; the spiral must place all four.
    for (const auto& e : narrow.drawList) empty += narrow.tagInfos[e.index].rect.isEmpty() ? 1 : 0;
    EXPECT_EQ(empty, 0);
    EXPECT_EQ(narrow.drawList.size(), 4u);
}

TEST_F(TagCloudTest, AChosenTagCarriesItsCapsAndTheAnimationStartsFromTheOldPlace) {
    fill(storage, taggedPresets());
    build();
    QxPresetTagCloud* c = cloud();
    c->setFont_Col_Sizes(kNormalFont, kWhiteCColor, 9, 10, 11, 12, 14);
    // Solid red and green 6 by 8 bitmaps serve as the caps, so pixel colours show where each cap
    // was drawn.
    auto capLeft = std::make_unique<COffscreenContext>(nullptr, 6, 8, kRedCColor);
    auto capRight = std::make_unique<COffscreenContext>(nullptr, 6, 8, kGreenCColor);
    QxBitmap* left = new QxBitmap();
    QxBitmap* right = new QxBitmap();
    left->setOffscreen(capLeft.release());
    right->setOffscreen(capRight.release());
    c->capLeftLarge = left;
    c->capRightLarge = right;
    c->capLeft = left;
    c->capRight = right;
    clickTag("A");
    const auto& chosen = c->drawList[0];
    ASSERT_EQ(c->tagInfos[chosen.index].index, tagPosition(storage, "A")) << "chosen tags lead";
    ASSERT_EQ(chosen.sizeClass, 4);
    // With animationSteps at 0 the tag is drawn at its final rectangle.
    c->animationSteps = 0;
    frame->render();
    const CRect r = c->tagInfos[chosen.index].rect;
    EXPECT_EQ(frame->getPixel(r.left - 3, r.top + 2), kRedCColor) << "left cap before the text";
    EXPECT_EQ(frame->getPixel(r.right + 2, r.top + 2), kGreenCColor) << "right cap after it";

    // at the first animation step the tag is drawn at its previous rectangle
    QxTagInfo& info = c->tagInfos[chosen.index];
    // The previous rectangle is moved to a known place. With animationSteps at 19 the tag, and so
    // its left cap, is drawn there.
    info.previousRect = CRect(220, 160, 220 + r.width(), 160 + r.height());
    c->animationSteps = 19;
    frame->render();
    EXPECT_EQ(frame->getPixel(220 - 3, 162), kRedCColor);
    // The cloud's cap pointers are cleared before the bitmaps are forgotten, so the cloud keeps no
    // pointer to a released bitmap.
    c->capLeftLarge = c->capRightLarge = c->capLeft = c->capRight = nullptr;
    left->forget();
    right->forget();
}

TEST_F(SmartListTest, ColumnSeparatorsAndTheHighlightOfChosenEntries) {
    fill(storage, taggedPresets());
    build();
    // A 28-high view holds two 14-pixel rows, so five entries take three columns of 65 pixels
    // across the 195-pixel width.
    makeSmartList(CRect(0, 0, 195, 28)); // two rows: five entries in three columns of 65
    browser->tagCloud->setVisible(false);
    auto solid = [](long w, long h, VSTGUI::CColor colour) {
        auto* bitmap = new QxBitmap();
        bitmap->setOffscreen(new COffscreenContext(nullptr, w, h, colour));
        return bitmap;
    };
    QxBitmap* separator = solid(2, 5, kRedCColor);
    QxBitmap* highlight = solid(4, 14, kGreenCColor);
    smart->separatorBitmap = separator;
    smart->highlightLeft = smart->highlightMiddle = smart->highlightRight = highlight;
    // B is chosen directly in storage, with no click and so no filtering, which only changes what
    // is painted.
    storage.tagList[tagPosition(storage, "B")].selected = true; // entry 2: column 1, row 0
    frame->render();
    EXPECT_EQ(frame->getPixel(200 + 65 - 4, 151), kRedCColor)
        << "4 pixels left of the boundary in list style 0";
    EXPECT_EQ(frame->getPixel(200 + 130 - 4, 175), kRedCColor) << "the last tile is cut";
    EXPECT_NE(frame->getPixel(200 + 130 - 4, 177), kRedCColor) << "tiles end 2 pixels above the bottom";
    EXPECT_EQ(frame->getPixel(200 + 65 + 1, 150 + 1), kGreenCColor) << "the chosen tag's cell";
    EXPECT_NE(frame->getPixel(200 + 1, 150 + 1), kGreenCColor);
    // The bitmaps are detached from the list before they are forgotten, as with the caps above.
    smart->separatorBitmap = nullptr;
    smart->highlightLeft = smart->highlightMiddle = smart->highlightRight = nullptr;
    separator->forget();
    highlight->forget();
}
