// The pattern clipboard of the engine (Copy and Paste of the pattern keys): both forms of the
// paste, the loop range and step rate it carries, and its undo step.
#include <gtest/gtest.h>

#include <string>

#include "T2PatternCommands.h"
#include "UndoFixture.h"

namespace {

class PatternPaste : public UndoFixture {
protected:
    // One pattern's lanes as words (the zones, default zones included), its loop and step rate.
    struct Pattern {
        std::vector<uint32_t> lanes;
        int32_t loopStart, loopEnd;
        float stepRate;
        bool operator==(const Pattern&) const = default;
    };
    Pattern pattern(int p) const {
        QxDynamicWriteChunk chunk;
        for (const auto& lane : engine.patterns[p]) lane.write(chunk);
        return {{chunk.data(), chunk.data() + chunk.wordCount()},
                engine.loopStart[p],
                engine.loopEnd[p],
                engine.stepRate[p]};
    }
    // A pattern with zones on several lanes, a default zone set apart, its own loop and rate.
    void fill(int p, int loopStart, int loopEnd, float rate) {
        addZone(0, 0, 3, 0.2f, p);
        addZone(0, 5, 5, 0.3f, p);
        addZone(6, 2, 9, 0.6f, p);
        T2ZoneData& z = addZone(13, 30, 31, 0.9f, p);
        z.params[1].mode = kT2ModSine;
        engine.patterns[p][9].getDefaultZone()->params[2].value = 0.875f;
        engine.loopStart[p] = loopStart;
        engine.loopEnd[p] = loopEnd;
        engine.stepRate[p] = rate;
    }
};

} // namespace

TEST_F(PatternPaste, BothFormsPasteTheCopiedPatternAndUndoGivesTheTargetBack) {
    struct Case {
        const char* name;
        int source;     // the pattern copied
        int pasteSrc;   // first argument of the paste
        int target;     // pasted into
        int playing;    // the engine's current pattern
        bool targetHas; // the target holds zones of its own before
        int loopStart, loopEnd;
        float rate;
    };
    const Case cases[] = {
        {"menu form into an empty pattern", 0, -1, 5, 0, false, 3, 11, 3.0f},
        {"two-number form", 2, 2, 5, 0, false, 0, 16, 0.0f},
        {"another number pastes the clipboard all the same", 1, 7, 4, 0, false, 4, 5, 10.0f},
        {"over a pattern with zones of its own", 3, -1, 8, 0, true, 8, 32, 6.0f},
        {"into the playing pattern", 11, -1, 2, 2, true, 1, 9, 4.0f},
        {"onto itself is no change", 6, -1, 6, 0, false, 2, 7, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fill(c.source, c.loopStart, c.loopEnd, c.rate);
        if (c.targetHas && c.target != c.source) {
            addZone(3, 12, 20, 0.55f, c.target);
            engine.loopStart[c.target] = 0;
            engine.loopEnd[c.target] = 4;
            engine.stepRate[c.target] = 8.0f;
        }
        ASSERT_TRUE(engine.setPattern(c.playing));
        const Pattern copied = pattern(c.source);
        const auto before = state();
        const Pattern targetBefore = pattern(c.target);

        ASSERT_TRUE(engine.copyPattern(c.source, -1));
        auto* command = new QxCommandT2PatternPaste(&engine, c.target, gui);
        ASSERT_TRUE(engine.copyPattern(c.pasteSrc, c.target));
        EXPECT_EQ(pattern(c.target), copied);
        EXPECT_EQ(pattern(c.source), copied);
        if (c.target == c.playing) {
            EXPECT_DOUBLE_EQ(engine.sysInfo->stepLength, s_t2tempis[static_cast<int>(c.rate)]);
        }
        const bool same = targetBefore == copied;
        EXPECT_EQ(command->canBeIgnored(), same);
        if (same) {
            delete command;
            continue;
        }
        const auto after = state();
        stack.addCommand(command);
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_TRUE(stack.undo(client));
            EXPECT_EQ(pattern(c.target), targetBefore) << "undo, pass " << pass;
            EXPECT_EQ(state(), before) << "undo, pass " << pass;
            ASSERT_TRUE(stack.redo(client));
            EXPECT_EQ(pattern(c.target), copied) << "redo, pass " << pass;
            EXPECT_EQ(state(), after) << "redo, pass " << pass;
        }
        // undone while it plays, the target's own step rate times the steps again
        ASSERT_TRUE(stack.undo(client));
        if (c.target == c.playing) {
            EXPECT_DOUBLE_EQ(engine.sysInfo->stepLength,
                             s_t2tempis[T2Engine::normaliseStepRateIndex(targetBefore.stepRate)]);
        }
    }
}

TEST_F(PatternPaste, NumbersOutOfRangeAreRefusedAndChangeNothing) {
    fill(0, 2, 6, 3.0f);
    ASSERT_TRUE(engine.copyPattern(0, -1));
    const auto before = state();
    for (const auto& [src, dst] : {std::pair{12, -1}, {-2, -1}, {-1, 12}, {0, -2}, {-1, 100}, {40, 40}}) {
        EXPECT_FALSE(engine.copyPattern(src, dst)) << src << ", " << dst;
        EXPECT_EQ(state(), before) << src << ", " << dst;
    }
    // the clipboard still holds pattern 0
    ASSERT_TRUE(engine.copyPattern(-1, 9));
    EXPECT_EQ(pattern(9), pattern(0));
}

TEST_F(PatternPaste, TheClipboardIsTakenAtTheCopyAndPastesWithTheTargetsLink) {
    fill(4, 0, 8, 1.0f);
    ASSERT_TRUE(engine.copyPattern(4, -1));
    fill(4, 1, 2, 5.0f); // the clipboard is a copy, not a view of the pattern
    ASSERT_TRUE(engine.copyPattern(-1, 10));
    EXPECT_EQ(engine.loopStart[10], 0);
    EXPECT_EQ(engine.loopEnd[10], 8);
    EXPECT_EQ(engine.stepRate[10], 1.0f);
    for (const auto& lane : engine.patterns[10]) EXPECT_EQ(lane.link, &engine.loopLink);
}
