// The chunk records of the editors' step data as one fuzz target: the first byte picks the kind
// (step table, 2-D table, zone handler, glide table, poly and mono data matrix, button line, list
// line, flex envelope), the rest is the record. A refused record must leave the object as it was;
// a taken one must write back and stand the usual edits.
#include "FuzzTargets.h"
#include "QxBtnLine.h"
#include "QxChunkRead.h"
#include "QxDataMatrix.h"
#include "QxFlexEnvelope.h"
#include "QxGlideTable.h"
#include "QxListLine.h"
#include "QxSystemInfo.h"
#include "QxTableXY.h"
#include "QxZone.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

// One memory manager and system info, built on the first call and shared by every object of every
// kind for the whole run.
QxSystemInfo& sysInfo() {
    static QxMemoryManager memory;
    static QxSystemInfo info(64, &memory, nullptr, nullptr);
    return info;
}

// Gives each kind the same read, write and exercise calls, so the target can treat all nine kinds
// alike.
struct Subject {
    virtual ~Subject() = default;
    virtual int read(QxChunk& chunk) = 0;
    virtual void write(QxChunk& chunk) = 0;
    // Edits a user makes after a load.
    virtual void exercise() = 0;
};

// The first pass only counts words. The second writes into a buffer of exactly that size. If the
// cursor ends elsewhere or the chunk reports an overrun, the run aborts. The returned words are
// what the refusal checks compare.
template <class T> std::vector<uint32_t> wordsOf(T& object) {
    QxChunk counter;
    counter.setCounting(true);
    object.write(counter);
    const uint32_t n = counter.getCursor();
    QxChunk chunk;
    chunk.adoptBuffer(QxChunk::allocateWords(n), n);
    chunk.setCounting(false);
    object.write(chunk);
    if (chunk.getCursor() != n || chunk.hasOverrun()) broken("the two write passes disagree");
    return std::vector<uint32_t>(chunk.getBuffer(), chunk.getBuffer() + n);
}

struct Table : Subject {
    // A source object has 6 steps with step 1 set to 3.0, while a fresh one has 3 steps with step
    // 1 set to 1.0, so a seed record differs from what a fresh object writes.
    explicit Table(bool source) : object(sysInfo(), source ? 6ul : 3ul) {
        object.maxValue = 4.0f;
        object.setValue(1ul, source ? 3.0f : 1.0f);
    }
    int read(QxChunk& chunk) override { return object.read(chunk, false); }
    void write(QxChunk& chunk) override { object.write(chunk); }
    void exercise() override {
        // The positions are the start, a half step, and a quarter short of the end; with 3 steps
        // the last one is 2.75.
        for (float p : {0.0f, 0.5f, float(object.getSize()) - 0.25f}) object.getValue(p);
        object.normalize();
        object.leftShift(0, object.getSize());
        object.setSize(object.getSize() + 1, kQxTableCopyStretch);
    }
    QxTable object;
};

struct TableXY : Subject {
    explicit TableXY(bool source) : object(sysInfo(), source ? 5ul : 3ul, 0ul, true) {
        object.setSizeY(source ? 3 : 2);
        object.setValue(1ul, 1ul, 0.5f);
    }
    int read(QxChunk& chunk) override { return object.read(chunk, false); }
    void write(QxChunk& chunk) override { object.write(chunk); }
    void exercise() override {
        // This moves the Y position half a row short of the last row, after the read may have
        // changed the row count.
        object.setPosY(float(object.rowCount) - 0.5f);
        object.getValue(0.75f);
        object.getValue(1.5f, 0.5f);
        std::vector<float> out(object.getSize() + 1);
        object.getYData(out.data());
        object.upShift(0, object.getSize());
    }
    QxTableXY object;
};

struct Zones : Subject {
    explicit Zones(bool source) : object(&sysInfo(), 0ul, true) {
        // A source handler gets five zones, with keys 0–5, 10–15 up to 40–45. A fresh one gets a
        // single zone with keys 3–5.
        for (int k = 0; k < (source ? 5 : 1); ++k) {
            QxZone* z = object.createZone(0);
            z->setHiLoKey(k * 10 + (source ? 0 : 3), k * 10 + 5);
            // The zone belongs to the handler only when addZone takes it; a refused zone is
            // deleted here.
            if (!object.addZone(z)) delete z;
        }
    }
    int read(QxChunk& chunk) override { return object.read(chunk, false); }
    void write(QxChunk& chunk) override { object.write(chunk); }
    void exercise() override {
        for (int key : {0, 64, 127}) object.keyToZone(key);
        object.consolidate(0, 127);
        object.getZoneIdxForKey(60);
    }
    QxFloatZoneHandler object;
};

struct Glide : Subject {
    explicit Glide(bool source) : object(&sysInfo()) {
        object.init(source ? 6 : 2, 2);
        object.data[1][1] = 3.0f;
    }
    int read(QxChunk& chunk) override { return object.read(chunk, false); }
    void write(QxChunk& chunk) override { object.write(chunk); }
    void exercise() override {
        // The extra slot keeps the buffer non-empty even when a read leaves zero steps.
        std::vector<float> out(object.numSteps + 1);
        object.getYData(out.data());
        object.incValue(0);
        object.leftShift(0, object.numSteps);
        object.mutate();
    }
    QxGlideTable object;
};

struct PolyMatrix : Subject {
    explicit PolyMatrix(bool source) : object(&sysInfo()) {
        object.init(source ? 4 : 2, 2, 2, 3);
        object.setValue(1, 1, 2);
    }
    int read(QxChunk& chunk) override { return object.read(chunk, false); }
    void write(QxChunk& chunk) override { object.write(chunk); }
    void exercise() override {
        object.incValue(0, 0);
        object.getValueAnimationState(0, 0);
        // This swaps the first cell with the cell at the last step and last row, using the sizes
        // the read left behind.
        object.swapValues(0, 0, object.numSteps - 1, object.numRows - 1);
        object.rightShift(0, object.numSteps);
    }
    QxDataMatrixPolyFloat object;
};

struct MonoMatrix : Subject {
    explicit MonoMatrix(bool source) : object(&sysInfo()) { object.init(source ? 8 : 3, 2, 1, 4); }
    int read(QxChunk& chunk) override { return object.read(chunk, false); }
    void write(QxChunk& chunk) override { object.write(chunk); }
    void exercise() override {
        object.incValue(0, 1);
        object.setValue(object.numSteps - 1, 0, 1);
    }
    QxDataMatrixMonoFloat object;
};

template <class Line> struct Lines : Subject {
    explicit Lines(bool source) : object(&sysInfo()) {
        object.init(source ? 7 : 3, 2);
        object.current()[2] = 1.0f;
    }
    int read(QxChunk& chunk) override { return object.read(chunk, false); }
    void write(QxChunk& chunk) override { object.write(chunk); }
    void exercise() override {
        object.incValue(0);
        object.deIncValue(object.numSteps - 1);
        object.mutate();
        object.leftShift(0, object.numSteps);
    }
    Line object;
};

struct Envelope : Subject {
    explicit Envelope(bool source) : object(sysInfo()) {
        // beat is declared before object, so it is built first and destroyed after it, and the
        // pointer stays valid for the object's whole life.
        object.beatLength = &beat;
        if (source) object.insertpoint(2000, 0.25f);
    }
    int read(QxChunk& chunk) override { return object.loadfromchunk(chunk); }
    void write(QxChunk& chunk) override { object.savetochunk(chunk); }
    void exercise() override {
        const long end = object.getSize();
        for (long p : {0l, end / 2, end}) object.getValueByPosition(p);
        object.insertpoint(end / 3, 0.5f);
        object.quantize();
        object.calcinc();
    }
    float beat = 1000.0f;
    QxFlexEnvelope object;
};

// Kinds 0 to 7 each have their own case, and the default takes kind 8.
std::unique_ptr<Subject> make(unsigned kind, bool source) {
    switch (kind) {
    case 0:
        return std::make_unique<Table>(source);
    case 1:
        return std::make_unique<TableXY>(source);
    case 2:
        return std::make_unique<Zones>(source);
    case 3:
        return std::make_unique<Glide>(source);
    case 4:
        return std::make_unique<PolyMatrix>(source);
    case 5:
        return std::make_unique<MonoMatrix>(source);
    case 6:
        return std::make_unique<Lines<QxBtnLine>>(source);
    case 7:
        return std::make_unique<Lines<QxListLine>>(source);
    default:
        return std::make_unique<Envelope>(source);
    }
}

// This must equal the number of kinds make can build (eight cases plus the default), or some kinds
// would never be reached or the lookup in fresh would go out of range.
constexpr unsigned kKinds = 9;

} // namespace

int qxFuzzEditorRecords(const uint8_t* data, size_t size) {
    // An empty input has no kind byte, so there is nothing to read.
    if (size == 0) return 0;
    // For example, a first byte of 20 gives 20 % 9 = 2, which is the zone handler.
    const unsigned kind = data[0] % kKinds;
    // What a new object of each kind writes is the same for every input: worked out once.
    static const std::vector<std::vector<uint32_t>> fresh = [] {
        std::vector<std::vector<uint32_t>> words;
        for (unsigned k = 0; k < kKinds; ++k) words.push_back(wordsOf(*make(k, false)));
        return words;
    }();
    // The baseline and the subject are both built with source false, so a refused read must leave
    // the subject writing exactly these words.
    const std::vector<uint32_t>& before = fresh[kind];
    auto subject = make(kind, false);
    // Whole words, as the chunks hand them out; a ragged tail is not readable.
    std::vector<uint32_t> words((size - 1 + 3) / 4);
    if (size > 1) std::memcpy(words.data(), data + 1, size - 1);
    // The chunk is given the byte count, not the word count, so it knows where the record really
    // ends.
    QxChunk chunk(words.data(), size - 1);
    const int answer = subject->read(chunk);
    // The cursor counts words. It may pass the record only when the chunk also reports an overrun.
    if (!chunk.hasOverrun() && chunk.getCursor() * 4ull > size - 1)
        broken("the reader moved past the record");
    if (answer != kQxReadOk) {
        // Both sides come from the two-pass writer, so any change in size or content counts as a
        // change.
        if (wordsOf(*subject) != before) broken("a refused record changed the object");
        return 0;
    }
    // A taken record must write back with both passes agreeing, then write again after the edits a
    // user would make.
    wordsOf(*subject);
    subject->exercise();
    wordsOf(*subject);
    return 0;
}

std::vector<std::vector<uint8_t>> qxFuzzEditorSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (unsigned kind = 0; kind < kKinds; ++kind) {
        // Each seed is the kind byte followed by the words a source object writes, which is the
        // layout the target reads.
        auto source = make(kind, true);
        const std::vector<uint32_t> words = wordsOf(*source);
        std::vector<uint8_t> seed(1 + words.size() * 4);
        seed[0] = uint8_t(kind);
        if (!words.empty()) std::memcpy(seed.data() + 1, words.data(), words.size() * 4);
        seeds.push_back(std::move(seed));
    }
    return seeds;
}
