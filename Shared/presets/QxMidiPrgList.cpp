/*
 * Keeps the 128 program slots and moves them through QxChunk records. The record read is staged in
 * local vectors first, and only then are the name and slots replaced. The record written holds the
 * format word, the list name and one entry per slot. Words move in pieces of 65536 through
 * readWords and writeWords. move exchanges two slots by copying both programs out before giving
 * them back. The path overloads wrap the same record in a QxStreamChunk and name the list after
 * the file.
 */
#include "QxMidiPrgList.h"

#include "QxLIB.h"
#include "QxRegistry.h"
#include "QxString.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Words move in pieces so that a forged word count costs no more memory than the data that is
// really there.
constexpr uint32_t kWordPiece = 1u << 16;

// A piece is grown only just before it is read, so a forged count fails at the first short read
// having allocated at most one 256 KiB piece beyond the data. Example: 70000 words read as 65536,
// then 4464.
bool readWords(QxChunk& chunk, uint32_t count, std::vector<uint32_t>& out) {
    out.clear();
    while (out.size() < count) {
        const size_t at = out.size();
        const uint32_t n = std::min<uint32_t>(kWordPiece, count - static_cast<uint32_t>(at));
        out.resize(at + n);
        if (!chunk.readNextBytes(reinterpret_cast<char*>(out.data() + at), n * 4)) return false;
    }
    return true;
}

void writeWords(QxChunk& chunk, const uint32_t* words, uint32_t count) {
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min<uint32_t>(kWordPiece, count - done);
        chunk.writeBytes(words + done, n * 4);
        done += n;
    }
}

// A slot's program lifted out of its chunk, for exchanging two slots.
struct HeldProgram {
    std::unique_ptr<uint32_t[]> words;
    uint32_t capacity = 0;
    uint32_t size = 0;
    std::string name;
};

// Copies the whole capacity, so the receiving slot gets the same buffer shape; a slot without
// buffer gives null words.
HeldProgram copyProgram(const QxMidiPrgSlot& slot) {
    HeldProgram held;
    const QxChunk& program = slot.program;
    if (!program.getBuffer()) return held;
    held.capacity = program.getCapacity();
    held.words.reset(QxChunk::allocateWords(held.capacity));
    if (held.words) std::copy_n(program.getBuffer(), held.capacity, held.words.get());
    held.size = program.getSize();
    held.name = slot.name;
    return held;
}

} // namespace

void QxMidiPrgList::resetSlot(QxMidiPrgSlot& slot) {
    slot.name = "empty";
    slot.program.freeBuffer();
    slot.program.setSize(0);
    slot.program.setCursor(0);
    slot.program.setCounting(true);
}

uint32_t QxMidiPrgList::programWordCount(const QxChunk& program) {
    if (!program.getBuffer()) return 0;
    // Bounded by the capacity so write never reads past the held words.
    return std::min(program.getSize(), program.getCapacity());
}

int QxMidiPrgList::read(QxChunk& chunk, bool) {
    struct StagedSlot {
        bool present = false;
        std::string name;
        std::vector<uint32_t> words;
    };
    // Cleared to see this read's own failures; set again afterwards if it was set on entry.
    const bool overrunBefore = chunk.hasOverrun();
    chunk.clearOverrun();
    // Everything is read aside first: a list cut short changes nothing.
    std::string name = listName;
    bool named = false;
    std::vector<StagedSlot> staged(kQxMidiPrgSlots);
    bool ok = true;
    if (chunk.getInt() >= kQxMidiPrgListFormat) {
        std::string text;
        ok = chunk.getString(text);
        name = text;
        named = true;
    }
    for (StagedSlot& slot : staged) {
        if (!ok || chunk.hasOverrun()) break;
        // A slot entry starts with 1; any other word marks a free slot with nothing after it.
        if (chunk.getInt() != 1) continue;
        slot.present = true;
        std::string text;
        ok = chunk.getString(text);
        slot.name = text;
        const uint32_t count = static_cast<uint32_t>(chunk.getInt());
        if (ok && !chunk.hasOverrun()) ok = readWords(chunk, count, slot.words);
    }
    ok = ok && !chunk.hasOverrun();
    if (overrunBefore || !ok) chunk.setOverrun();
    if (!ok) return 0;

    if (named) listName = name;
    for (int n = 0; n < kQxMidiPrgSlots; ++n) {
        QxMidiPrgSlot& slot = slots[n];
        StagedSlot& from = staged[n];
        if (!from.present) {
            resetSlot(slot);
            continue;
        }
        slot.name = from.name;
        // A present slot with no words keeps its name but holds no buffer.
        if (from.words.empty()) {
            slot.program.freeBuffer();
            slot.program.setSize(0);
            continue;
        }
        const uint32_t count = static_cast<uint32_t>(from.words.size());
        uint32_t* words = QxChunk::allocateWords(count);
        std::copy(from.words.begin(), from.words.end(), words);
        // The slot's chunk takes a fresh buffer sized exactly to the words.
        slot.program.adoptBuffer(words, count);
        slot.program.setSize(count);
    }
    return 1;
}

void QxMidiPrgList::write(QxChunk& chunk) {
    chunk.addInt(kQxMidiPrgListFormat);
    chunk.addString(listName.c_str());
    for (const QxMidiPrgSlot& slot : slots) {
        const uint32_t count = programWordCount(slot.program);
        // A slot without words is written as a single 0, its name dropped, and reads back free.
        if (count == 0) {
            chunk.addInt(0);
            continue;
        }
        chunk.addInt(1);
        chunk.addString(slot.name.c_str());
        chunk.addInt(static_cast<int>(count));
        writeWords(chunk, slot.program.getBuffer(), count);
    }
}

int QxMidiPrgList::read(const char* path) {
    QxStreamChunk chunk;
    if (!chunk.LoadFromFile(path)) return 0;
    if (read(chunk, false) != 1) return 0;
    // Replaces any name stored in the record.
    listName = getFileNameWithExtension(path);
    return 1;
}

bool QxMidiPrgList::write(const char* path) {
    QxStreamChunk chunk;
    if (!chunk.WriteToFile(path, false)) return false;
    // Cleared so only this write's failures count.
    chunk.clearOverrun();
    write(chunk);
    listName = getFileNameWithExtension(path);
    chunk.close(); // sets the size word
    return !chunk.hasOverrun();
}

void QxMidiPrgList::addChunk(const char* path, int n) {
    if (!validSlot(n)) return;
    QxMidiPrgSlot& slot = slots[n];
    if (path && slot.program.LoadFromFile(path, false))
        slot.name = getFileNameWithoutExtension(path);
    else
        resetSlot(slot); // a slot named "empty" never keeps words
}

bool QxMidiPrgList::hasPrg(int n) const {
    return validSlot(n) && slots[n].program.getBuffer() != nullptr;
}

bool QxMidiPrgList::clearEntry(int n) {
    if (!validSlot(n)) return false;
    resetSlot(slots[n]);
    return true;
}

void QxMidiPrgList::move(int from, int to) {
    if (!validSlot(from) || !validSlot(to) || from == to) return;
    HeldProgram source = copyProgram(slots[from]);
    HeldProgram target = copyProgram(slots[to]);
    auto give = [](QxMidiPrgSlot& slot, HeldProgram& held) {
        // Null when the slot given from had no buffer or the copy's allocation failed; the
        // receiving slot ends free.
        if (!held.words) {
            resetSlot(slot);
            return;
        }
        slot.program.adoptBuffer(held.words.release(), held.capacity);
        if (held.size > 0) slot.program.setSize(held.size);
        slot.name = held.name;
    };
    // Both programs were copied out first, so neither give reads a slot already overwritten.
    give(slots[to], source);
    give(slots[from], target);
}

std::string QxMidiPrgList::getMidiProgramListsFolder() {
    char text[QxRegistry::kTextSize] = {0};
    getkeyvalue("contentpath", text);
    std::string folder = text;
    // An empty "contentpath" gives just "Midi Prg List/"; a missing trailing slash is added.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + "Midi Prg List/";
}
