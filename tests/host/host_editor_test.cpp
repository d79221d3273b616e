// The real bundle's editor, opened as a host opens it: the custom view on a headless parent view,
// drawn from the view timer, then read back by pixels.
#include "QxHost.h"
#include "QxHostThreadCheck.h"
#include "SysNativeView.h"
#include "gui/PixelTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

TEST(HostEditor, TheBundlesEditorIsDrawnIntoTheHostsParentView) {
    QxHostThreadCheck::takeViolations();
    QxHost host;
    std::string error;
    ASSERT_TRUE(host.load(QX_TEST_BUNDLE, error)) << error;
    host.transport().setSampleRate(44100);
    {
        auto instance = host.createInstance(2, error);
        ASSERT_TRUE(instance) << error;
        qxsys::SysParentView parent(2048, 1440);
        instance->viewContainer().setParentView(&parent);
        ASSERT_TRUE(instance->openView(error)) << error;
        // the editor's window made a native view on the parent; the timer draws it
        ASSERT_EQ(parent.subviews().size(), 1u);
        ASSERT_TRUE(instance->runViewTimer(error)) << error;

        // the window at its zoom: the editor's base size scaled alike in both directions
        const qxsys::SysNativeView* native = parent.subviews()[0];
        const VSTGUI::CRect shown =
            native->isInZoomScrollView() ? native->scrollFrame() : native->frameRect();
        const long w = long(shown.getWidth()), h = long(shown.getHeight());
        ASSERT_GT(w, 0);
        EXPECT_EQ(w * 1440, h * 2048);

        std::set<std::tuple<int, int, int>> colours;
        int opaque = 0, samples = 0;
        for (long y = 2; y < h; y += h / 40)
            for (long x = 2; x < w; x += w / 50) {
                const VSTGUI::CColor c = parent.pixel(long(shown.left) + x, long(shown.top) + y);
                colours.insert({c.red, c.green, c.blue});
                opaque += c.alpha == 255;
                ++samples;
            }
        EXPECT_EQ(opaque, samples); // drawn all over
        EXPECT_GT(colours.size(), 8u) << "the window is drawn in too few colours to hold its views";
        // the header bar is drawn in other colours than the lanes below it
        std::set<std::tuple<int, int, int>> header, lanes;
        for (long x = 2; x < w; x += 7) {
            const VSTGUI::CColor a = parent.pixel(long(shown.left) + x, long(shown.top) + h * 40 / 1440);
            const VSTGUI::CColor b = parent.pixel(long(shown.left) + x, long(shown.top) + h * 400 / 1440);
            header.insert({a.red, a.green, a.blue});
            lanes.insert({b.red, b.green, b.blue});
        }
        EXPECT_GT(header.size(), 1u);
        EXPECT_GT(lanes.size(), 1u);
        EXPECT_NE(header, lanes);

        instance->closeView();
        EXPECT_TRUE(parent.subviews().empty());
        instance->remove();
    }
    host.unload();
    EXPECT_EQ(QxHostThreadCheck::takeViolations(), std::vector<std::string>{});
}
