#pragma once
// A preset storage filled in memory (records with their tag and author lists), preset files for
// some of them in a private preset folder, and a browser on a headless frame.
#include "gui/GuiControlsTestSupport.h"
#include "preset_test_support.h"

#include "QxPresetBrowserView.h"
#include "QxPresetResultList.h"
#include "QxPresetStorage.h"
#include "QxPrgChangeList.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace presets_views_test {

using VSTGUI::CPoint;
using VSTGUI::CRect;

struct PresetSpec {
    std::string name;
    std::string folder = "Bass";
    std::string author = "ANN";
    std::array<std::string, 4> tags{};
    int rating = 0;
};

inline void fill(QxPresetStorage& storage, const std::vector<PresetSpec>& specs) {
    for (const PresetSpec& spec : specs) {
        QxPresetDescription d;
        d.name = spec.name;
        d.fileName = spec.name;
        d.folder = spec.folder;
        d.author = spec.author;
        for (int k = 0; k < 4; ++k) d.tags[k] = spec.tags[k];
        d.rating = spec.rating;
        storage.addPreset(&d);
    }
    storage.buildTagLists();
}

// Records the controls that report to it.
struct Reports : VSTGUI::CControlListener {
    std::vector<VSTGUI::CControl*> controls;
    std::vector<float> values;
    void valueChanged(VSTGUI::CControl* control) override {
        controls.push_back(control);
        values.push_back(control->getValue());
    }
};

// A 400 x 300 browser at the frame's origin: result list (0, 20) 180 x 280, program change list
// (200, 20) 195 x 130, tag cloud (200, 150) 195 x 140.
class BrowserTest : public presets_test::PresetFolderTest {
protected:
    // the kit's geometry (the runtime has types of the same names)
    using CPoint = VSTGUI::CPoint;
    using CRect = VSTGUI::CRect;
    using CColor = VSTGUI::CColor;

    void SetUp() override {
        PresetFolderTest::SetUp();
        storage.extension = "qxt2";
    }
    // Builds the browser over whatever the storage holds.
    QxPresetBrowserView* build(bool withChildren = true) {
        browser =
            new QxPresetBrowserView(CRect(0, 0, 400, 300), &owner, 99, frame.get(), &storage, withChildren);
        frame->addView(browser);
        return browser;
    }
    // A plain preset file for the record, as the folder scan would find it.
    void writePreset(const PresetSpec& spec, int32_t body = 7) {
        writeWords(spec.folder + "/" + spec.name + ".qxt2", presets_test::Words().i(body).file(26101977));
    }
    void press(CPoint p, long buttons = VSTGUI::kLButton) { frame->platformOnMouseDown(p, buttons); }
    void move(CPoint p, long buttons = VSTGUI::kLButton) { frame->platformOnMouseMoved(p, buttons); }
    void release(CPoint p) { frame->platformOnMouseUp(p, 0); }
    void click(CPoint p, long buttons = VSTGUI::kLButton) {
        press(p, buttons);
        release(p);
    }

    QxPresetStorage storage;
    Reports owner;
    std::unique_ptr<QxFrame> frame = guitest::makeFrame(400, 300);
    QxPresetBrowserView* browser = nullptr; // owned by the frame
};

} // namespace presets_views_test
