// Every step-data reader against damaged copies of its own records: cut short, words replaced by
// awkward values. A reader either takes the record or refuses it; a refused record must leave the
// object exactly as it was, and nothing may read outside the chunk (the sanitizers watch that).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "EditorsTestUtil.h"
#include "QxBtnLine.h"
#include "QxChunkRead.h"
#include "QxDataMatrix.h"
#include "QxFlexEnvelope.h"
#include "QxGlideTable.h"
#include "QxListLine.h"
#include "QxTableXY.h"
#include "QxZone.h"

using qxtest::WordChunk;

namespace {

// Reads and writes one kind of object through the chunk.
struct Subject {
    // Runs each kind of step-data reader against 400 damaged copies of a record written by a
    // differently sized source object. Subject gives the test one read and write interface over
    // objects whose chunk methods differ: Chunkable forwards to read(chunk, false) and write, and
    // Envelope to loadfromchunk and savetochunk. wordsOf turns whatever a subject writes into
    // words. Those words serve both as the good input and as a snapshot of an object's state,
    // compared before and after a refused read.
    virtual ~Subject() = default;
    virtual int read(QxChunk& chunk) = 0;
    virtual void write(QxChunk& chunk) = 0;
};

template <class T> struct Chunkable : Subject {
    // Forwards every constructor argument to the wrapped object.
    template <class... A> explicit Chunkable(A&&... args) : object(std::forward<A>(args)...) {}
    int read(QxChunk& chunk) override { return object.read(chunk, false); }
    void write(QxChunk& chunk) override { object.write(chunk); }
    T object;
};

struct Envelope : Subject {
    explicit Envelope(QxSystemInfo& info) : object(info) {}
    int read(QxChunk& chunk) override { return object.loadfromchunk(chunk); }
    void write(QxChunk& chunk) override { object.savetochunk(chunk); }
    QxFlexEnvelope object;
};

std::vector<uint32_t> wordsOf(Subject& s) {
    return qxtest::writeWords(s);
}

struct Kind {
    const char* name;
    // A subject in a state of its own, and a second one whose record serves as the good input.
    std::function<std::unique_ptr<Subject>(QxSystemInfo&, bool source)> make;
};

// Source and target differ in size or content in each kind, so taking the source record would
// visibly change the target. The table, for example, has 6 entries against 3.
std::vector<Kind> kinds() {
    return {
        {"table",
         [](QxSystemInfo& info, bool source) {
             auto s = std::make_unique<Chunkable<QxTable>>(info, source ? 6ul : 3ul);
             s->object.maxValue = 4.0f;
             s->object.setValue(1ul, source ? 3.0f : 1.0f);
             return s;
         }},
        {"2-D table",
         [](QxSystemInfo& info, bool source) {
             auto s = std::make_unique<Chunkable<QxTableXY>>(info, source ? 5ul : 3ul, 0ul, true);
             s->object.setSizeY(source ? 3 : 2);
             s->object.setValue(1ul, 1ul, 0.5f);
             return s;
         }},
        {"zone handler",
         [](QxSystemInfo& info, bool source) {
             // The source holds five zones keyed k*10 to k*10+5; the target holds a single zone
             // keyed 3 to 5.
             auto s = std::make_unique<Chunkable<QxFloatZoneHandler>>(&info, 0ul, true);
             for (int k = 0; k < (source ? 5 : 1); ++k) {
                 QxZone* z = s->object.createZone(0);
                 z->setHiLoKey(k * 10 + (source ? 0 : 3), k * 10 + 5);
                 s->object.addZone(z);
             }
             return s;
         }},
        {"glide table",
         [](QxSystemInfo& info, bool source) {
             auto s = std::make_unique<Chunkable<QxGlideTable>>(&info);
             s->object.init(source ? 6 : 2, 2);
             s->object.data[1][1] = 3.0f;
             return s;
         }},
        {"poly matrix",
         [](QxSystemInfo& info, bool source) {
             auto s = std::make_unique<Chunkable<QxDataMatrixPolyFloat>>(&info);
             s->object.init(source ? 4 : 2, 2, 2, 3);
             s->object.setValue(1, 1, 2);
             return s;
         }},
        {"mono matrix",
         [](QxSystemInfo& info, bool source) {
             auto s = std::make_unique<Chunkable<QxDataMatrixMonoFloat>>(&info);
             s->object.init(source ? 8 : 3, 2, 1, 4);
             return s;
         }},
        {"button line",
         [](QxSystemInfo& info, bool source) {
             auto s = std::make_unique<Chunkable<QxBtnLine>>(&info);
             s->object.init(source ? 7 : 3, 2);
             s->object.current()[2] = 1.0f;
             return s;
         }},
        {"list line",
         [](QxSystemInfo& info, bool source) {
             auto s = std::make_unique<Chunkable<QxListLine>>(&info);
             s->object.init(source ? 9 : 4, 1);
             s->object.current()[3] = 2.0f;
             return s;
         }},
        {"flex envelope",
         [](QxSystemInfo& info, bool source) {
             auto s = std::make_unique<Envelope>(info);
             // Only the source gets the extra point, so the two records differ.
             if (source) s->object.insertpoint(2000, 0.25f);
             return s;
         }},
    };
}

TEST(ChunkRobustness, DamagedRecordsAreTakenWholeOrNotAtAll) {
    qxtest::SysInfoFixture fixture;
    // Fixed word values that odd rounds write over random positions; even rounds use plain random
    // words instead.
    const uint32_t awkward[] = {0u,          1u,          2u,          3u,          63u,         64u,
                                127u,        128u,        0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu,
                                0x7FC00000u, 0x7F800000u, 0x3ECCCCCDu, 1003u,       520860u,     666555777u};
    // A fixed seed makes any failing round repeatable.
    std::mt19937 random(20240611u);
    for (const Kind& kind : kinds()) {
        const std::vector<uint32_t> good = wordsOf(*kind.make(fixture.info, true));
        int refused = 0;
        for (int round = 0; round < 400; ++round) {
            std::vector<uint32_t> damaged = good;
            // Every fourth round cuts the record to a random length from 0 to one word short of
            // its full size. The other rounds overwrite one to three words.
            if (round % 4 == 0) {
                damaged.resize(random() % damaged.size());
            } else {
                for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n) {
                    const size_t at = random() % damaged.size();
                    damaged[at] =
                        round % 2 ? awkward[random() % std::size(awkward)] : static_cast<uint32_t>(random());
                }
            }
            // A fresh target each round, so a refused read is compared against that target's own
            // untouched state.
            auto target = kind.make(fixture.info, false);
            const std::vector<uint32_t> before = wordsOf(*target);
            WordChunk in(damaged);
            const int answer = target->read(in.chunk);
            // However the read ends, it must not consume past the damaged record's end.
            EXPECT_LE(in.consumed(), damaged.size()) << kind.name;
            // An accepted record is checked only for the bounds above; a refused one must leave
            // the target's words unchanged.
            if (answer != kQxReadOk) {
                ++refused;
                EXPECT_EQ(wordsOf(*target), before)
                    << kind.name << " round " << round << " answer " << answer;
            }
        }
        // More than 50 of the 400 rounds must be refused, so the damage reaches the reader's
        // checks. The truncation rounds alone number 100.
        EXPECT_GT(refused, 50) << kind.name;
    }
}

} // namespace
