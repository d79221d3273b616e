/*
 * Tests that QxEffectContainer passes its calls to the one member chosen as current, keeps the old
 * choice when given an out-of-range index, and returns fixed fallbacks when no member is current.
 * It also tests that the container asks members whether they need a clock, hands a memory manager
 * to each member and deletes its members when it is destroyed, and that QxUniEngine does nothing.
 * SpyEffect writes each call it receives into a shared log, prefixed with its label, so a test can
 * check which member got which calls, and in what order, by comparing one list of strings.
 */
#include "QxEffectContainer.h"
#include "QxUniEngine.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A member that records every call it receives and answers with values of its own.
class SpyEffect : public QxEffect {
public:
    // The log is held by reference, so the vector must outlive the spy, as the fixture's log does;
    // clocked fixes what needsClock answers.
    SpyEffect(QxSystemInfo& info, const char* label, std::vector<std::string>& log, bool clocked = false)
        : QxEffect(7, 2, info), log(log), clocked(clocked) {
        setName(label);
        setParameterName(0, "spy gain");
        // A default the container can only return by asking this member; the fallback with no
        // current member is 0.5.
        defaults[1] = 0.25f;
    }
    // Logging in the destructor lets a test see that the container deletes its members, and in
    // which order.
    ~SpyEffect() override { log.push_back(std::string(name) + " deleted"); }

    void blockprocessWet(float* left, float*, int samples) override {
        note("wet " + std::to_string(samples));
        // Marks the left buffer so a test can see that the container's wet call reached this
        // member's buffers.
        left[0] = 9.0f;
    }
    void setParameter(unsigned int index, float value) override {
        note("param " + std::to_string(index));
        // Calling the base keeps values[] up to date, which the test reads back directly and
        // through getParameterValueString.
        QxEffect::setParameter(index, value);
    }
    void setAttribute(int index, int value) override {
        note("attr " + std::to_string(index) + "=" + std::to_string(value));
    }
    // Adding 100 keeps a forwarded answer apart from the container's own fallback of 0.
    int getAttribute(int index) const override { return 100 + index; }
    void getAttributeOptions(int, std::vector<std::string>& options) override { options.push_back(name); }
    void reset() override { note("reset"); }
    void clock() override { note("clock"); }
    bool prepare() override {
        note("prepare");
        // Returning false, the opposite of the container's answer with no current member, shows
        // whether the call was forwarded.
        return false;
    }
    bool prepareWithTotalRunTime(double runTime, bool) override {
        note("prepare " + std::to_string(int(runTime)));
        return false;
    }
    void unprepare() override { note("unprepare"); }
    bool needsClock() const override {
        // Writes "<label> asked" directly instead of using note, so these entries carry no extra
        // word.
        log.push_back(std::string(name) + " asked");
        return clocked;
    }
    void setNote(unsigned int n, unsigned int) override { note("note " + std::to_string(n)); }
    void setGate(unsigned int gate) override { note("gate " + std::to_string(gate)); }
    void setMemReset(QxMemoryManager* manager) override {
        note("memreset");
        // The base call stores the manager, which the memory-manager test then reads as
        // memoryManager on each member.
        QxEffect::setMemReset(manager);
    }
    void getParameterValueString(unsigned int index, float value, char* text) override {
        // Putting the name, index and value into the text shows which member formatted it and
        // which value it was given.
        std::snprintf(text, kQxValueTextSize, "%s %u %.2f", name, index, value);
    }
    bool getBipolarDisplay(unsigned int index) override { return index == 1; }

    std::vector<std::string>& log;
    bool clocked;

private:
    // Every logged entry starts with the spy's label, so entries from different members stay apart
    // in the shared log.
    void note(const std::string& what) { log.push_back(std::string(name) + " " + what); }
};

class Container : public ::testing::Test {
protected:
    // Each test gets a fresh system info and an empty log, shared by the container and every spy
    // it creates.
    QxSystemInfo info{64, nullptr, nullptr, nullptr};
    std::vector<std::string> log;
};

} // namespace

TEST_F(Container, ForwardsToTheCurrentMemberOnly) {
    QxEffectContainer container(1, 0, info);
    EXPECT_STREQ(container.name, "Effect Container");
    container.addFX(new SpyEffect(info, "A", log));
    container.addFX(new SpyEffect(info, "B", log));
    // Only B is current, so A gets no calls and every log entry below starts with B.
    container.setCurrentFX(1);
    auto* b = static_cast<SpyEffect*>(container.getFX(1));

    float left[4] = {}, right[4] = {};
    container.blockprocessWet(left, right, 4);
    container.setParameter(0, 0.6f);
    container.setAttribute(2, 3);
    container.setGate(1);
    container.setNote(60, 100);
    container.clock();
    container.reset();
    EXPECT_FALSE(container.prepare());
    EXPECT_FALSE(container.prepareWithTotalRunTime(480.0, false));
    container.unprepare();
    // One entry per call, in call order: each call reached B exactly once.
    EXPECT_EQ(log,
              (std::vector<std::string>{"B wet 4", "B param 0", "B attr 2=3", "B gate 1", "B note 60",
                                        "B clock", "B reset", "B prepare", "B prepare 480", "B unprepare"}));
    EXPECT_EQ(left[0], 9.0f);
    EXPECT_EQ(b->values[0], 0.6f);

    EXPECT_EQ(container.getAttribute(4), 104);
    std::vector<std::string> options{"keep"};
    container.getAttributeOptions(0, options);
    EXPECT_EQ(options, (std::vector<std::string>{"keep", "B"}));
    char text[kQxValueTextSize];
    container.getParameterName(0, text);
    EXPECT_STREQ(text, "spy gain");
    // Index 5 was never named by the spy, and the expected answer is the fixed text "fail".
    EXPECT_STREQ(container.getParameterName(5), "fail");
    EXPECT_EQ(container.getDefaultValue(1), 0.25f);
    EXPECT_TRUE(container.getBipolarDisplay(1));
    // The mode character is passed along but the spy ignores it; only the index and value show up
    // in the text.
    container.getParameterValueStringWithMode(1, 'x', 0.5f, text);
    EXPECT_STREQ(text, "B 1 0.50");
    container.getParameterValueString(0, text); // the member's own current value
    EXPECT_STREQ(text, "B 0 0.60");
    // The expected text is the fixed "unused" rather than the spy's format, so index 7 never
    // reaches the member.
    container.getParameterValueString(7, text);
    EXPECT_STREQ(text, "unused");

    // Only the current member B gets the new mix; A keeps 0.5.
    container.setdrywet(0.2f);
    EXPECT_FLOAT_EQ(container.getDryWet(), 0.2f);
    EXPECT_FLOAT_EQ(b->drywet, 0.2f);
    EXPECT_FLOAT_EQ(container.getFX(0)->drywet, 0.5f);
}

TEST_F(Container, ChoosesMembersByIndexAndIgnoresOutOfRange) {
    QxEffectContainer container(1, 0, info);
    // An empty container has no current member, so asking for the current one (-1) returns null.
    EXPECT_EQ(container.getFX(-1), nullptr);
    for (const char* label : {"A", "B", "C"}) container.addFX(new SpyEffect(info, label, log));
    // A null member is not added, so the count stays at 3.
    container.addFX(nullptr);
    EXPECT_EQ(container.getNumFX(), 3);

    container.setCurrentFX(2);
    QxEffect* c = container.getFX(2);
    EXPECT_EQ(container.getFX(-1), c);
    // Indexes 3, -1 and 99 are all out of range, so the current member stays C.
    for (int index : {3, -1, 99}) {
        container.setCurrentFX(index);
        EXPECT_EQ(container.getFX(-1), c) << index;
    }
    // Index 3 is empty because the null added above was never stored.
    EXPECT_EQ(container.getFX(3), nullptr);
    EXPECT_EQ(container.getFX(5), nullptr);
    EXPECT_EQ(container.getFX(-2), nullptr);

    // Names are appended after any entries already in the vector.
    std::vector<std::string> names{"first"};
    container.getFXNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"first", "A", "B", "C"}));
}

TEST_F(Container, WithoutCurrentMemberCallsAreIgnored) {
    // A member is added but none is made current, so every call falls back to the container's
    // fixed answers and the buffers stay untouched.
    QxEffectContainer container(1, 2, info);
    container.addFX(new SpyEffect(info, "A", log));
    float left[2] = {1.0f, 2.0f}, right[2] = {3.0f, 4.0f};
    container.blockprocessWet(left, right, 2);
    container.setParameter(0, 0.9f);
    container.setAttribute(0, 1);
    container.clock();
    container.reset();
    EXPECT_TRUE(container.prepare());
    EXPECT_TRUE(container.prepareWithTotalRunTime(10.0, true));
    container.setdrywet(0.9f);
    EXPECT_EQ(container.getAttribute(0), 0);
    EXPECT_EQ(container.getDefaultValue(0), 0.5f);
    EXPECT_STREQ(container.getParameterName(0), "no name set");
    EXPECT_FLOAT_EQ(container.getDryWet(), 0.5f);
    char text[kQxValueTextSize];
    container.getParameterValueString(0, text);
    EXPECT_STREQ(text, "0.000000");
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(left[0], 1.0f);
    EXPECT_EQ(right[1], 4.0f);
}

// The search stops at the first member that answers yes, so C is never asked; with no members the
// answer is false.
TEST_F(Container, NeedsClockAsksMembersInOrderUntilOneSaysYes) {
    QxEffectContainer container(1, 0, info);
    EXPECT_FALSE(container.needsClock());
    container.addFX(new SpyEffect(info, "A", log));
    container.addFX(new SpyEffect(info, "B", log, true));
    container.addFX(new SpyEffect(info, "C", log, true));
    EXPECT_TRUE(container.needsClock());
    EXPECT_EQ(log, (std::vector<std::string>{"A asked", "B asked"}));
}

// The manager reaches each member in insertion order while the container's own pointer stays null;
// leaving the scope deletes A, then B.
TEST_F(Container, MemoryManagerGoesToEveryMemberAndMembersDieWithTheContainer) {
    QxMemoryManager manager;
    {
        QxEffectContainer container(1, 0, info);
        container.addFX(new SpyEffect(info, "A", log));
        container.addFX(new SpyEffect(info, "B", log));
        container.setMemReset(&manager);
        EXPECT_EQ(container.getFX(0)->memoryManager, &manager);
        EXPECT_EQ(container.getFX(1)->memoryManager, &manager);
        EXPECT_EQ(container.memoryManager, nullptr);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"A memreset", "B memreset", "A deleted", "B deleted"}));
}

// A default engine has a small system information and does not change the buffers it is given.
TEST(UniEngine, OwnsASmallSystemInformationAndDoesNothing) {
    QxUniEngine engine;
    EXPECT_EQ(engine.sysinfo.maxBlockSize, 4.0f);
    EXPECT_EQ(engine.sysinfo.memoryManager, nullptr);
    EXPECT_EQ(engine.sysinfo.undoManager, nullptr);
    float left[4] = {1, 2, 3, 4}, right[4] = {1, 2, 3, 4};
    engine.blockprocess(left, right, 4);
    engine.onSRateChanged();
    engine.onBPMChanged();
    EXPECT_EQ(engine.getParameter(0), 0.0f);
    EXPECT_EQ(left[3], 4.0f);
}
