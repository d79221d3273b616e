/*
 * Tests UndoManager using FakeCommand, which logs each undo, redo, needReInit query and deletion,
 * and tests how QxDynamicWriteChunk grows. position counts the commands currently applied. A push
 * deletes every command above it; undo and redo move position by one and then ask the command for
 * needReInit. An ignorable command is undone at the end of a gesture and stays until the next
 * push, and the destructor deletes newest first. The chunk tests write past the first capacity and
 * read everything back from cursor 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QxDynamicWriteChunk.h"
#include "UndoManager.h"

namespace {

// Records what the stack does with it into a shared log.
struct Log {
    std::vector<std::string> entries;
};

// Logs through a reference, so log must outlive every command the stack still holds. The
// destructor's entry shows when the stack deletes it.
class FakeCommand : public QxCommandBase {
public:
    FakeCommand(Log& l, std::string n, bool ignorable = false)
        : log(l), name(std::move(n)), ignore(ignorable) {}
    ~FakeCommand() override { log.entries.push_back("delete " + name); }
    void undo(QxUniClient*) override { log.entries.push_back("undo " + name); }
    void redo(QxUniClient*) override { log.entries.push_back("redo " + name); }
    bool needReInit() override {
        log.entries.push_back("reinit " + name);
        return false;
    }
    const char* getName() const override { return name.c_str(); }
    bool canBeIgnored() override { return ignore; }

private:
    Log& log;
    std::string name;
    bool ignore;
};

// Command names in stack order, oldest first, including those above position waiting for redo.
std::vector<std::string> names(const UndoManager& m) {
    std::vector<std::string> out;
    for (auto* c : m.commands) out.emplace_back(c->getName());
    return out;
}

} // namespace

TEST(UndoStack, PushUndoRedoAndRedoTail) {
    struct Step {
        char op; // p push, u undo, r redo, i end of gesture
        const char* name;
        std::vector<std::string> expectCommands;
        uint32_t expectPosition;
    };
    // Each row acts, then gives the expected contents and position. An undo at 0 or a redo at the
    // top changes nothing and logs nothing.
    const Step steps[] = {
        {'p', "A", {"A"}, 1},     {'p', "B", {"A", "B"}, 2},
        {'u', "", {"A", "B"}, 1}, {'p', "C", {"A", "C"}, 2}, // B dropped with the redo tail
        {'u', "", {"A", "C"}, 1}, {'u', "", {"A", "C"}, 0},
        {'u', "", {"A", "C"}, 0}, // nothing left to undo
        {'r', "", {"A", "C"}, 1}, {'r', "", {"A", "C"}, 2},
        {'r', "", {"A", "C"}, 2}, // nothing left to redo
        {'u', "", {"A", "C"}, 1}, {'p', "D", {"A", "D"}, 2},
    };
    Log log;
    UndoManager m;
    for (const Step& s : steps) {
        switch (s.op) {
        case 'p':
            m.addCommand(new FakeCommand(log, s.name));
            break;
        case 'u':
            m.undo(nullptr);
            break;
        case 'r':
            m.redo(nullptr);
            break;
        }
        EXPECT_EQ(names(m), s.expectCommands) << s.op << s.name;
        EXPECT_EQ(m.position, s.expectPosition) << s.op << s.name;
    }
    // each step asks needReInit after the command acted, B and C were deleted when dropped
    const std::vector<std::string> expected = {"undo B",   "reinit B", "delete B", "undo C",   "reinit C",
                                               "undo A",   "reinit A", "redo A",   "reinit A", "redo C",
                                               "reinit C", "undo C",   "reinit C", "delete C"};
    EXPECT_EQ(log.entries, expected);
}

TEST(UndoStack, TwoUndosThenOneRedoKeepsTheSecondForRedo) {
    Log log;
    UndoManager m;
    m.addCommand(new FakeCommand(log, "A"));
    m.addCommand(new FakeCommand(log, "B"));
    EXPECT_TRUE(m.undo(nullptr));
    EXPECT_TRUE(m.undo(nullptr));
    EXPECT_TRUE(m.redo(nullptr));
    EXPECT_EQ(m.position, 1u);
    ASSERT_EQ(m.size(), 2u);
    // top() is the newest applied command, just below position, not the last one stored: here A,
    // while B waits for redo.
    EXPECT_STREQ(m.top()->getName(), "A");
    EXPECT_TRUE(m.redo(nullptr));
    EXPECT_FALSE(m.redo(nullptr));
}

TEST(UndoStack, IgnorableCommandIsUndoneAtGestureEndAndDroppedByTheNextPush) {
    Log log;
    UndoManager m;
    m.addCommand(new FakeCommand(log, "A"));
    // A is not ignorable, so nothing is undone and nothing is logged.
    EXPECT_FALSE(m.undoIfIgnorable(nullptr)); // A changed something
    m.addCommand(new FakeCommand(log, "knob", true));
    EXPECT_TRUE(m.undoIfIgnorable(nullptr));
    EXPECT_EQ(m.position, 1u);
    EXPECT_EQ(m.size(), 2u); // still there until the next push
    m.addCommand(new FakeCommand(log, "B"));
    EXPECT_EQ(names(m), (std::vector<std::string>{"A", "B"}));
    // Only knob's entries appear: B's push deleted knob, and A never acted.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"undo knob", "reinit knob", "delete knob"}));
}

TEST(UndoStack, DestructorDeletesNewestFirstAndNullPushIsIgnored) {
    Log log;
    {
        UndoManager m;
        m.addCommand(nullptr);
        EXPECT_EQ(m.size(), 0u);
        m.addCommand(new FakeCommand(log, "A"));
        m.addCommand(new FakeCommand(log, "B"));
        m.undo(nullptr);
        // Cleared so that only the destructor's deletions remain. B is undone and waiting for
        // redo, yet it is deleted too.
        log.entries.clear();
    }
    EXPECT_EQ(log.entries, (std::vector<std::string>{"delete B", "delete A"}));
}

TEST(DynamicWriteChunk, GrowsByDoublingFrom128Words) {
    QxDynamicWriteChunk chunk;
    // There is no storage until the first write, which allocates 128 words.
    EXPECT_EQ(chunk.getCapacity(), 0u);
    chunk.addInt(7);
    EXPECT_EQ(chunk.getCapacity(), 128u);
    for (int i = 1; i < 100; ++i) chunk.addFloat(static_cast<float>(i));
    EXPECT_EQ(chunk.getCapacity(), 128u);
    // a text of 1000 characters needs 251 words at cursor 100: 128 -> 256 -> 512
    const std::string text(1000, 'x');
    chunk.addString(text.c_str());
    EXPECT_EQ(chunk.getCapacity(), 512u);
    // 100 words of int and floats, plus the 251 that the text takes.
    EXPECT_EQ(chunk.getCursor(), 351u);
    EXPECT_FALSE(chunk.hasOverrun());

    // everything written before the growth survived it
    chunk.setCursor(0);
    EXPECT_EQ(chunk.getInt(), 7);
    for (int i = 1; i < 100; ++i) ASSERT_EQ(chunk.getFloat(), static_cast<float>(i));
    std::string back;
    EXPECT_TRUE(chunk.getString(back));
    EXPECT_EQ(back, text);
}

TEST(DynamicWriteChunk, ByteBlocksAndRawBytesGrowTheBuffer) {
    QxDynamicWriteChunk chunk;
    std::vector<unsigned char> block(1023);
    // Values i * 7 wrap modulo 256, so a byte read from the wrong place does not match.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 7);
    chunk.addBytes(block.data(), block.size());
    const char raw[] = "abcdefg"; // 7 bytes: the last word is partly written
    chunk.writeBytes(raw, 7);
    EXPECT_FALSE(chunk.hasOverrun());
    // At least 258 words: one for the count, 256 for the 1023 bytes and at least one for the 7 raw
    // bytes.
    EXPECT_GE(chunk.getCapacity(), 258u);
    chunk.setCursor(0);
    EXPECT_EQ(chunk.getInt(), 1023);
    std::vector<unsigned char> back(1023);
    chunk.getBytes(back.data(), 1023);
    EXPECT_EQ(back, block);
    // Zeroed and one byte longer than the read, so the result ends in a terminator for STREQ.
    char rawBack[8] = {};
    EXPECT_TRUE(chunk.readNextBytes(rawBack, 7));
    EXPECT_STREQ(rawBack, "abcdefg");
}
