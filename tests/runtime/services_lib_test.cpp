/*
 * Checks QxLIB's process-wide services: the random generator, colour and rectangle helpers, the
 * shared curves, application ids, the checks in init, preferences through QxRegistry and the
 * global key functions, recent-file lists, and message boxes. qxsys::ScriptedAlerts records each
 * alert request and answers it from queued responses, so the dialog tests run without a user.
 * Tests that change shared state (random state, application name, colours) set it back before they
 * end, and AppName does this for the name when it goes out of scope. The last group checks
 * qxMessageNames, which returns the spans of names such as quoted paths in a message, and how long
 * messages are shortened.
 */
#include "QxInterPolPointCurve.h"
#include "QxLIB.h"
#include "QxMSGBOX.h"
#include "QxRegistry.h"
#include "SysAlerts.h"
#include "SysPreferences.h"

#include "services_temp_dir.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The generator written out independently in 64-bit arithmetic: the product wraps to 32 bits as a
// two's complement number, then a remainder that keeps the sign of the product.
int32_t referenceStep(int32_t state, int32_t add) {
    // Worked example, state -5 with add 3: the sum is -2 and the product is -33614. Masked to 32
    // bits that is 4294933682, which is at least 2^31, so subtracting 2^32 gives back -33614, and
    // the remainder leaves it as -33614.
    int64_t sum = static_cast<int64_t>(state) + add;
    int64_t product = (sum * 16807) & 0xffffffffLL;
    if (product >= 0x80000000LL) product -= 0x100000000LL;
    const int64_t m = 2147483647;
    // Integer division truncates toward zero, so the remainder keeps the product's sign and stays
    // within -(m - 1)..m - 1.
    return static_cast<int32_t>(product - (product / m) * m);
}

class AppName {
public:
    // Keeps the previous name in its own std::string, and the destructor sets it back, even when
    // an assertion leaves the test early.
    explicit AppName(const char* name) : old(QxLIB::getApplicationName()) { QxLIB::setApplicationName(name); }
    ~AppName() { QxLIB::setApplicationName(old); }

private:
    std::string old;
};

} // namespace

// For every seed and add, getRandValue must move the shared state exactly as referenceStep does
// and return state * 2^-32 + 0.5. That maps the signed state into 0..1. The values are compared
// exactly, so the library must do the same float steps.
TEST(LibrarySettings, RandomSequenceMatchesTheWrappingMinimalStandardGenerator) {
    const int32_t seeds[] = {645637, 1, -5, 2147483646, INT32_MIN, 123456789};
    const int adds[] = {0, 0, 3, 1, 0, -77};
    for (size_t c = 0; c < std::size(seeds); ++c) {
        QxLIB::setRandState(seeds[c]);
        int32_t ref = seeds[c];
        for (int i = 0; i < 1000; ++i) {
            ref = referenceStep(ref, adds[c]);
            const float v = QxLIB::getRandValue(adds[c]);
            ASSERT_EQ(QxLIB::getRandState(), ref) << "seed " << seeds[c] << " step " << i;
            ASSERT_EQ(v, static_cast<float>(ref) * std::ldexp(1.0f, -32) + 0.5f);
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
        }
    }
    QxLIB::setRandState(99);
    const float v = QxLIB::getRandValue1_1();
    // getRandValue1_1 scales by 2^-31 with no offset, which gives -1..1.
    EXPECT_EQ(v, static_cast<float>(referenceStep(99, 0)) * std::ldexp(1.0f, -31));
}

// nextRandValue runs the same generator on a state the caller owns; the shared state, set to 777,
// must stay untouched.
TEST(LibrarySettings, OwnStateGivesTheLibrarySequenceAndLeavesTheSharedOneAlone) {
    for (const int32_t seed : {645637, 1, -5, 2147483646, INT32_MIN}) {
        QxLIB::setRandState(777);
        int32_t own = seed;
        int32_t ref = seed;
        for (int i = 0; i < 1000; ++i) {
            ref = referenceStep(ref, 0);
            ASSERT_EQ(QxLIB::nextRandValue(own), static_cast<float>(ref) * std::ldexp(1.0f, -32) + 0.5f);
            ASSERT_EQ(own, ref) << "seed " << seed << " step " << i;
        }
        EXPECT_EQ(QxLIB::getRandState(), 777);
    }
    // Leaves the shared state at 645637 for the tests that follow.
    QxLIB::setRandState(645637);
}

// 0 times 16807 is 0, so a zero state never moves: it gives 0.5 and 0.0 for ever.
TEST(LibrarySettings, StateZeroIsAFixedPoint) {
    QxLIB::setRandState(0);
    EXPECT_EQ(QxLIB::getRandValue(0), 0.5f);
    EXPECT_EQ(QxLIB::getRandState(), 0);
    EXPECT_EQ(QxLIB::getRandValue1_1(), 0.0f);
    QxLIB::setRandState(645637);
}

// colorAdd adds to red, green and blue modulo 256 and leaves alpha alone: 250 + 10 becomes 4, and
// adding 257 acts like adding 1. repairRect swaps the corners so that (10, 20, 0, 5) becomes (0,
// 5, 10, 20). The three-char setQxColor turns char(-1) into 255 and sets alpha to 0.
TEST(LibrarySettings, ColourAndRectangleHelpers) {
    CColor c{250, 100, 5, 77};
    colorAdd(c, 10);
    EXPECT_EQ(c, (CColor{4, 110, 15, 77}));
    colorAdd(c, 256 + 1);
    EXPECT_EQ(c, (CColor{5, 111, 16, 77}));

    CRect r(10, 20, 0, 5);
    repairRect(r);
    EXPECT_EQ(r, CRect(0, 5, 10, 20));

    const CColor back = intToCol(colToInt(CColor{1, 2, 3, 250}));
    EXPECT_EQ(back, (CColor{1, 2, 3, 250}));

    EXPECT_EQ(QxLIB::getQxColor(kQxCol0), (CColor{150, 150, 150, 50}));
    EXPECT_EQ(QxLIB::getQxColor(kQxCol15), (CColor{0, 0, 0, 0}));
    const CColor old = QxLIB::getQxColor(kQxCol12);
    QxLIB::setQxColor(kQxCol12, char(1), char(-1), char(3));
    EXPECT_EQ(QxLIB::getQxColor(kQxCol12), (CColor{1, 255, 3, 0}));
    QxLIB::setQxColor(kQxCol12, old);
}

// getSineCurve returns the same object on every call, so callers share one curve.
TEST(LibrarySettings, SineAndSigmoidCurvesHaveOneHundredPoints) {
    const QxInterPolPointCurve* sine = QxLIB::getSineCurve();
    const QxInterPolPointCurve* sigmoid = QxLIB::getSigmoidCurve();
    ASSERT_NE(sine, nullptr);
    ASSERT_NE(sigmoid, nullptr);
    EXPECT_EQ(sine->getCount(), 101u); // 100 points and the guard
    EXPECT_EQ(sigmoid->getCount(), 101u);
    EXPECT_NEAR(sine->getPoints()[0].value, 0.0f, 1e-6);
    EXPECT_NEAR(sine->getPoints()[99].value, 1.0f, 1e-6);
    EXPECT_NEAR(sigmoid->getPoints()[0].value, 1.0 / (std::exp2(19.931568569324174) + 1), 1e-9);
    EXPECT_EQ(QxLIB::getSineCurve(), sine);
}

// Ids need an exact, case-sensitive match of the whole name; any other name gives 0.
TEST(LibrarySettings, ApplicationIdsAreExactNames) {
    EXPECT_EQ(QxLIB::getApplicationId("Tessaly"), 106);
    EXPECT_EQ(QxLIB::getApplicationId("Brakmor2"), 101);
    EXPECT_EQ(QxLIB::getApplicationId("Strummel"), 109);
    EXPECT_EQ(QxLIB::getApplicationId("tessaly"), 0);
    EXPECT_EQ(QxLIB::getApplicationId("Tessaly2"), 0);
}

// Arguments that match give no alerts and store the version, the preset version and the name.
// Arguments that differ give two alerts headed by the application name.
TEST(LibrarySettings, InitStoresTheDataAndReportsMismatches) {
    qxsys::ScriptedAlerts alerts;
    ServicesPrefsRoot prefs;
    const std::string oldName = QxLIB::getApplicationName();
    QxAppData data{"2.000.000", 24, "Tessaly2"};
    QxLIB::init(data, 1, true);
    EXPECT_EQ(alerts.count(), 0u);
    EXPECT_EQ(QxLIB::getVersion(), "2.000.000");
    EXPECT_EQ(QxLIB::getPresetVersion(), 24);
    EXPECT_EQ(QxLIB::getApplicationName(), "Tessaly2");

    QxLIB::init(data, 2, false);
    auto shown = alerts.requests();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].header, "Tessaly2");
    EXPECT_EQ(shown[0].message, "compiled lib version does not match!");
    EXPECT_EQ(shown[1].message, "vstgui mismatch compiled 1 , init 0  ");
    QxLIB::setApplicationName(oldName);
}

// Before init, the global key functions use the preference domain of the name "undefined", and a
// missing key reads as 0.
TEST(LibrarySettings, BeforeInitTheDomainIsThatOfUndefined) {
    ServicesPrefsRoot prefs;
    AppName name("undefined");
    EXPECT_EQ(getkeyvalue("x"), 0);
    ASSERT_TRUE(setkeyvalue("x", 5));
    EXPECT_EQ(qxsys::prefsGetAppIntegerValue("x", "com.quorvix.undefined"), 5);
    EXPECT_EQ(getkeyvalue("x"), 5);
}

// ---------------------------------------------------------------------------------------------
// Preferences

TEST(Registry, MissingKeysLeaveOutputsUntouched) {
    // For a missing key, every getkeyvalue overload returns false and leaves its outputs as they
    // were. The data pointer starts as a nonzero value that is only compared, never dereferenced.
    ServicesPrefsRoot prefs;
    QxRegistry reg("Tessaly2");
    char text[QxRegistry::kTextSize] = "keep";
    int value = 17;
    unsigned char* data = reinterpret_cast<unsigned char*>(0x1);
    unsigned int length = 99;
    EXPECT_FALSE(reg.getkeyvalue("nope", text));
    EXPECT_FALSE(reg.getkeyvalue("nope", &value));
    EXPECT_FALSE(reg.getkeyvalue("nope", &data, &length));
    EXPECT_STREQ(text, "keep");
    EXPECT_EQ(value, 17);
    EXPECT_EQ(length, 99u);
    EXPECT_EQ(data, reinterpret_cast<unsigned char*>(0x1));
    AppName name("Tessaly2");
    EXPECT_EQ(regkeyToPath("nope"), "error");
}

// Integers are stored as decimal text, as the raw value "42" shows, and INT32_MIN round-trips. A
// blob read hands back a buffer that the caller frees with delete[]. An empty blob reads back as
// length 0 with a null pointer.
TEST(Registry, ValuesRoundTripInTheirStoredForms) {
    ServicesPrefsRoot prefs;
    QxRegistry reg("Tessaly2");
    EXPECT_EQ(reg.getDomain(), "com.quorvix.Tessaly2");
    ASSERT_TRUE(reg.setkeyvalue("n", 42));
    int value = 0;
    EXPECT_TRUE(reg.getkeyvalue("n", &value));
    EXPECT_EQ(value, 42);
    EXPECT_EQ(qxsys::prefsCopyAppValue("n", "com.quorvix.Tessaly2")->text, "42");
    ASSERT_TRUE(reg.setkeyvalue("neg", -2147483647 - 1));
    EXPECT_TRUE(reg.getkeyvalue("neg", &value));
    EXPECT_EQ(value, INT32_MIN);

    // A text that is not a number reads as no integer; a number reads as its decimal text.
    ASSERT_TRUE(reg.setkeyvalue("word", "abc"));
    value = 5;
    EXPECT_FALSE(reg.getkeyvalue("word", &value));
    EXPECT_EQ(value, 5);
    char text[QxRegistry::kTextSize] = "";
    EXPECT_TRUE(reg.getkeyvalue("n", text));
    EXPECT_STREQ(text, "42");

    ASSERT_TRUE(reg.setkeyvalue("empty", nullptr, 0u));
    unsigned char* data = nullptr;
    unsigned int length = 7;
    EXPECT_TRUE(reg.getkeyvalue("empty", &data, &length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(data, nullptr);

    const unsigned char bytes[] = {9, 0, 8};
    ASSERT_TRUE(reg.setkeyvalue("blob", bytes, 3u));
    EXPECT_TRUE(reg.getkeyvalue("blob", &data, &length));
    ASSERT_EQ(length, 3u);
    EXPECT_EQ(std::memcmp(data, bytes, 3), 0);
    delete[] data;
}

// The test expects 511 characters to be delivered and 512 not; a text that is too long leaves the
// buffer as it was instead of cutting it.
TEST(Registry, TextsThatDoNotFitTheBufferAreNotDelivered) {
    ServicesPrefsRoot prefs;
    QxRegistry reg("Tessaly2");
    const std::string fits(511, 'a'), tooLong(512, 'b');
    ASSERT_TRUE(reg.setkeyvalue("fits", fits.c_str()));
    ASSERT_TRUE(reg.setkeyvalue("long", tooLong.c_str()));
    char text[QxRegistry::kTextSize] = "keep";
    EXPECT_TRUE(reg.getkeyvalue("fits", text));
    EXPECT_EQ(std::string(text), fits);
    std::strcpy(text, "keep");
    EXPECT_FALSE(reg.getkeyvalue("long", text));
    EXPECT_STREQ(text, "keep");
}

// Two stores with the same name see each other's writes at once, and the parent sees a forked
// child's write afterwards, so no store keeps a private copy.
TEST(Registry, TwoStoresAndAChildProcessSeeEachOthersWrites) {
    ServicesPrefsRoot prefs;
    QxRegistry a("Shared"), b("Shared");
    ASSERT_TRUE(a.setkeyvalue("k", "from a"));
    char text[QxRegistry::kTextSize] = "";
    EXPECT_TRUE(b.getkeyvalue("k", text));
    EXPECT_STREQ(text, "from a");

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QxRegistry c("Shared");
        char seen[QxRegistry::kTextSize] = "";
        const bool ok =
            c.getkeyvalue("k", seen) && std::strcmp(seen, "from a") == 0 && c.setkeyvalue("k", "child");
        // _exit leaves the child without running the test framework's exit handlers or static
        // destructors, which belong to the parent.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(a.getkeyvalue("k", text));
    EXPECT_STREQ(text, "child");
}

TEST(Registry, RecentListsMoveEntriesDownNewestFirst) {
    struct Case {
        const char* name;
        std::vector<const char*> before; // P0.. (nullptr: missing)
        const char* path;
        int count;
        std::vector<const char*> after;
    };
    // The path goes to P0, any older copy of it is removed, and entries move down one place up to
    // the count. For example, "new, count 3" turns a b c d into n a b c, with d overwritten. A
    // missing entry is not moved, so in the gap case c stays at P2 and is also copied to P3.
    const Case cases[] = {
        {"existing at P2", {"a", "b", "p", "d", "e", "f"}, "p", 5, {"p", "a", "b", "d", "e", "f"}},
        {"new, count 3", {"a", "b", "c", "d"}, "n", 3, {"n", "a", "b", "c"}},
        {"already on top", {"p", "b", "c"}, "p", 3, {"p", "b", "c"}},
        {"count 0 replaces P0", {"a", "b"}, "n", 0, {"n", "b"}},
        {"gap keeps the lower entry", {"a", nullptr, "c"}, "n", 3, {"n", "a", "c", "c"}},
        {"empty list", {}, "n", 4, {"n"}},
        {"case-sensitive match", {"P", "b"}, "p", 2, {"p", "P", "b"}},
    };
    for (const Case& c : cases) {
        ServicesPrefsRoot prefs;
        AppName name("Recent");
        QxRegistry reg("Recent");
        for (size_t i = 0; i < c.before.size(); ++i)
            if (c.before[i]) reg.setkeyvalue(("P" + std::to_string(i)).c_str(), c.before[i]);
        EXPECT_TRUE(setRecentEntry("P", c.path, c.count)) << c.name;
        std::vector<std::string> list;
        // The list is read from P0 on, up to 10 entries, and stops at the first missing key.
        EXPECT_TRUE(getQxRecentList("P", &list, 10));
        std::vector<std::string> expected(c.after.begin(), c.after.end());
        EXPECT_EQ(list, expected) << c.name;
    }
}

// A null path is refused. A maximum of 0 gives an empty list even when entries exist.
TEST(Registry, RecentListEdgeCases) {
    ServicesPrefsRoot prefs;
    AppName name("Recent");
    EXPECT_FALSE(setRecentEntry("P", nullptr, 3));
    std::vector<std::string> list;
    EXPECT_TRUE(getQxRecentList("P", &list, 0));
    EXPECT_TRUE(list.empty());
    setRecentEntry("P", "x", 3);
    EXPECT_TRUE(getQxRecentList("P", &list, 0));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(regkeyToPath("P0"), "x");
}

// ---------------------------------------------------------------------------------------------
// Message boxes

TEST(MessageBoxes, FormatTheTextAndHeadItWithTheApplicationName) {
    // The text is formatted like printf, headed by the application name, and shown with one "OK"
    // button.
    qxsys::ScriptedAlerts alerts;
    AppName name("Tessaly2");
    QxMSGBOX("saving preset to %s failed (%d)", "/tmp/x.qxt2", 7);
    auto r = alerts.requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].header, "Tessaly2");
    EXPECT_EQ(r[0].message, "saving preset to /tmp/x.qxt2 failed (7)");
    EXPECT_EQ(r[0].buttons, std::vector<std::string>{"OK"});
}

// Responses are used in the order they were pushed: the alternate button answers false, and the
// default button answers true.
TEST(MessageBoxes, QuestionsAnswerByTheButtonChosen) {
    qxsys::ScriptedAlerts alerts;
    alerts.push(qxsys::AlertResponse::alternateButton);
    alerts.push(qxsys::AlertResponse::defaultButton);
    alerts.push(qxsys::AlertResponse::alternateButton);
    alerts.push(qxsys::AlertResponse::defaultButton);
    EXPECT_FALSE(QxMSGBOXYESNO("%s", "overwrite?"));
    EXPECT_TRUE(QxMSGBOXYESNO("%s", "overwrite?"));
    EXPECT_FALSE(QxMSGBOXOKAY("%s", "go on?"));
    EXPECT_TRUE(QxMSGBOXOKAY("%s", "go on?"));
    auto r = alerts.requests();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(r[2].buttons, (std::vector<std::string>{"OK", "Cancel"}));
}

// A question whose text cannot be shown must not count as a yes: the user never agreed.
TEST(MessageBoxes, AQuestionThatCannotBeShownAnswersNo) {
    qxsys::ScriptedAlerts alerts;
    // No alert is requested for text that cannot be shown or for a null text.
    EXPECT_FALSE(QxMSGBOXYESNO("%s", "bad \xff text"));
    EXPECT_FALSE(QxMSGBOXOKAY("%s", "bad \xff text"));
    EXPECT_FALSE(MBREAKTYESNO(nullptr));
    EXPECT_FALSE(MBREAKABORT(nullptr));
    EXPECT_EQ(alerts.count(), 0u);
}

// The callback runs while the first notice is open. The nested notices from the same thread and
// from another thread are both dropped, and the other thread's call must return rather than wait,
// or the join would never end. Once the first notice closes, the next one is shown.
TEST(MessageBoxes, ASecondNoticeWhileOneIsOpenIsDropped) {
    qxsys::ScriptedAlerts alerts;
    int nested = 0;
    alerts.setOnShow([&](const qxsys::AlertRequest&) {
        if (nested++ == 0) {
            QxMSGBOX("%s", "same thread");
            std::thread([] { QxMSGBOX("%s", "other thread"); }).join();
        }
    });
    QxMSGBOX("%s", "first");
    EXPECT_EQ(alerts.count(), 1u);
    QxMSGBOX("%s", "after");
    EXPECT_EQ(alerts.count(), 2u);
}

// The shown message is cut to 8191 bytes.
TEST(MessageBoxes, LongTextsAreCutToTheBuffer) {
    qxsys::ScriptedAlerts alerts;
    const std::string big(20000, 'x');
    QxMSGBOX("%s", big.c_str());
    ASSERT_EQ(alerts.count(), 1u);
    EXPECT_EQ(alerts.requests()[0].message.size(), 8191u);
    // A cut in the middle of a multi-byte character still shows the text.
    std::string wide;
    while (wide.size() < 9000) wide += "\xc3\xa9";
    QxMSGBOX("x%s", wide.c_str());
    ASSERT_EQ(alerts.count(), 2u);
}

// An apostrophe that ended a word in a folder's name ("Artists' Presets") closed the quoted path
// there, and the rest of it, never shortened, pushed out the reason. A quoted path holds the same
// names whatever apostrophes its folders and file hold as the same path without them.
TEST(MessageBoxes, AQuotedPathIsOneNameWhateverApostrophesItsNamesHold) {
    // Each odd name is put in as the first, middle or last folder, with the file either "Take" or
    // the name itself. Replacing every apostrophe with '_' keeps every offset the same, so the
    // spans of names must come out equal.
    const char* odd[] = {"Artists' Presets", "Rock 'n' Roll",           "Guns N' Roses", "'quoted'", "it's",
                         "a' '' 'b",         "Bob's Music & Co (2024)", "\u00dcber's"};
    for (const char* name : odd) {
        const std::string folders[] = {std::string("/") + name + "/Live/Set",
                                       std::string("/Live/") + name + "/Set",
                                       std::string("/Live/Set/") + name};
        for (const std::string& folder : folders)
            for (const std::string& file : {std::string("Take"), std::string(name)}) {
                const auto message = [&](char apostrophe) {
                    std::string f = folder, path = folder + "/" + file + ".qxt2";
                    std::replace(f.begin(), f.end(), '\'', apostrophe);
                    std::replace(path.begin(), path.end(), '\'', apostrophe);
                    return "saving preset to '" + path + "' failed: its folder '" + f + "' does not exist";
                };
                EXPECT_EQ(qxMessageNames(message('\'')), qxMessageNames(message('_'))) << message('\'');
            }
    }
}

// A quoted path ran to the last apostrophe ending a word before the next quoted path, lines later:
// a refusal's path took in the program-change lines after it up to a preset "Rock 'n' Roll" or a
// file "Artists' Kit.qxt2". Each line's names are found in it alone, whatever the lines around it.
TEST(MessageBoxes, NoNameRunsPastTheEndOfItsLine) {
    // All 1000 three-line joins of these lines are checked. No span may cross a newline, and the
    // spans must equal those of each line scanned alone, moved by that line's start.
    const std::string lines[] = {
        "Program change 5: the preset \"Drums\" was refused: cannot read '/home/a/MIDI Programs/Drums.qxt2'",
        "Program change 6: the preset \"Rock 'n' Roll\" was refused: cannot read '/home/a/Rock 'n' "
        "Roll.qxt2'",
        "  \"Artists' Kit.qxt2\": cannot be read",
        "  \"Guns N' Roses.qxt2\": its header counts 3 words",
        "saving preset to '/d/Artists' Presets/Take.qxt2' failed: its folder '/d/Artists' Presets' is gone",
        "cannot write /home/a/it's/x.qxt2: no space left",
        "it's 'never closed and \"open",
        "'/a/path never closed",
        "Bob's 'quoted' \"Guns N' Roses\" /bare/path 'it's'",
        "",
    };
    for (const std::string& a : lines)
        for (const std::string& b : lines)
            for (const std::string& c : lines) {
                const std::string text = a + "\n" + b + "\n" + c;
                const auto names = qxMessageNames(text);
                for (const auto& [first, end] : names)
                    EXPECT_EQ(text.find('\n', first), text.find('\n', end))
                        << text.substr(first, end - first);
                // the names of each line alone, moved to where the line lies
                std::vector<std::pair<size_t, size_t>> alone;
                size_t at = 0;
                for (const std::string* line : {&a, &b, &c}) {
                    for (const auto& [first, end] : qxMessageNames(*line))
                        alone.emplace_back(at + first, at + end);
                    // The + 1 counts the newline that joins the lines.
                    at += line->size() + 1;
                }
                EXPECT_EQ(names, alone) << text;
            }
}

// The program-change news, one message: a refusal, then the files the scan left out, one line each.
// The refusal's path ran to the apostrophe of the last file, "Artists' Kit.qxt2", and giving up its
// middle to fit the box lost the middle of the list in one ellipsis. Every line keeps its words.
TEST(MessageBoxes, ALongMessageKeepsEveryLineWhateverQuotesItsLastLineHolds) {
    // The message is a refusal line, a heading line, 300 "Pad" lines and a last line with an
    // apostrophe. The numbers come from 1000 + i without its first digit, so 7 becomes "007". The
    // whole text is longer than 8191 bytes.
    std::string news = "Program change 5: the preset \"Drums\" was refused: cannot read "
                       "'/home/someone/Music/Tessaly2/MIDI Programs/Drums.qxt2'\n"
                       "Program change 5: the \"MIDI Programs\" folder left out 301 preset files, so the "
                       "programs after each come a number earlier:";
    for (int i = 1; i <= 300; ++i)
        news += "\n  \"Pad " + std::to_string(1000 + i).substr(1) + ".qxt2\": cannot be read";
    news += "\n  \"Artists' Kit.qxt2\": cannot be read";
    ASSERT_GT(news.size(), 8191u);
    qxsys::ScriptedAlerts alerts;
    QxMSGBOX("%s", news.c_str());
    ASSERT_EQ(alerts.count(), 1u);
    const std::string shown = alerts.requests()[0].message;
    EXPECT_LE(shown.size(), 8191u);
    // The shown text is split at each newline; the message needs all 303 lines, each keeping its
    // fixed words, with the names shortened instead.
    std::vector<std::string> lines(1);
    for (const char c : shown)
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    ASSERT_EQ(lines.size(), 303u) << shown.substr(0, 300);
    // the names give up their middle, the words between them stay
    EXPECT_TRUE(lines[0].starts_with("Program change 5: the preset \"") &&
                lines[0].find("\" was refused: cannot read '/") != std::string::npos &&
                lines[0].ends_with("'"))
        << lines[0];
    EXPECT_TRUE(
        lines[1].starts_with("Program change 5: the \"") &&
        lines[1].ends_with("\" folder left out 301 preset files, so the programs after each come a number "
                           "earlier:"))
        << lines[1];
    for (size_t i = 2; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].starts_with("  \"") && lines[i].ends_with("\": cannot be read")) << lines[i];
}
