// The samplers' readers as fuzz targets: the chunk records of sample data, the ROM sampler, the
// sampler-plus data and the slice sampler (the first byte picks the kind, the rest is the record),
// and ROM files. Records that name a sample file find the one the seeds wrote.
#include "FuzzTargets.h"
#include "QxChunkRead.h"
#include "QxLIB.h"
#include "QxRompler.h"
#include "QxSampleData.h"
#include "QxSamplerPlusData.h"
#include "QxSliceSampler.h"
#include "QxSystemInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

QxSystemInfo& sysInfo() {
    static QxMemoryManager memory;
    static QxSystemInfo info(64, &memory, nullptr, nullptr);
    return info;
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

template <class T> std::vector<uint32_t> wordsOf(T& object) {
    QxChunk counter;
    counter.setCounting(true);
    object.write(counter);
    const uint32_t n = counter.getCursor();
    QxChunk chunk;
    chunk.adoptBuffer(QxChunk::allocateWords(n), n);
    chunk.setCounting(false);
    object.write(chunk);
    return std::vector<uint32_t>(chunk.getBuffer(), chunk.getBuffer() + n);
}

// A short stereo sample: a rising ramp on the left, its negation on the right.
void fillSample(QxSampleData& sample, int frames) {
    std::vector<short> left(size_t(frames) + 1), right(size_t(frames) + 1);
    for (int i = 0; i < frames; ++i) {
        left[size_t(i)] = short(std::lround(9000.0 * std::sin(0.07 * i)));
        right[size_t(i)] = short(-left[size_t(i)]);
    }
    sample.load(left.data(), right.data(), frames, 44100.0f);
    sample.name = "seed sample";
    sample.embedSamples = 1;
}

// A ROM sampler with two embedded zones.
void fillRompler(QxRompler& rom) {
    for (int k = 0; k < 2; ++k) {
        QxSampleZone* zone = rom.addZone(36 + 12 * k, 47 + 12 * k, nullptr);
        zone->rootKey = 40 + 12 * k;
        zone->tune = 0.25f * float(k);
        fillSample(zone->sample, 40 + 30 * k);
    }
}

// The sample file that records from the seeds name. It lies in a fixed folder, the same for every
// process, so that kept seeds still find it; the preferences of the sample folders point there.
const char* const kSampleRoot = "/tmp/qx-fuzz-samples";

void setPreference(const char* key, const std::string& value) {
    char text[512] = {0};
    // Set again whenever another target changed the application (and so the preference domain).
    if (!getkeyvalue(key, text) || value != text) setkeyvalue(key, value.c_str());
}

const std::string& sampleFile() {
    static const std::string path = [] {
        const std::string folder = std::string(kSampleRoot) + "/Samples/";
        const std::string file = folder + "fuzz-sample.wav";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (!std::filesystem::exists(file, ec)) {
            QxSampleData sample;
            fillSample(sample, 300);
            sample.name = "fuzz-sample";
            sample.save(qxFuzzScratch().c_str());
            // Moved in whole, so that a fuzzer starting beside this one never sees half a file.
            std::filesystem::rename(qxFuzzScratch() + "/fuzz-sample.wav", file, ec);
        }
        return file;
    }();
    setPreference("contentpath", kSampleRoot);
    setPreference("SamplesPath", std::string(kSampleRoot) + "/Samples/");
    return path;
}

enum Kind : unsigned { kSampleData, kRom, kSamplerPlus, kSlicer, kKinds };

// The key map a ROM sampler fills, made once: a new one for every input costs more than the read.
QxSampleZone* (*emptyKeyMap())[QxRompler::kKeys] {
    static auto* map = new QxSampleZone*[QxRompler::kKeys][QxRompler::kKeys];
    std::fill(&map[0][0], &map[0][0] + QxRompler::kKeys * QxRompler::kKeys, nullptr);
    return map;
}

std::unique_ptr<QxRompler> filledRompler() {
    auto rom = std::make_unique<QxRompler>();
    fillRompler(*rom);
    rom->setZonesToChunkSave(true);
    return rom;
}

int readAndCheck(unsigned kind, QxChunk& chunk, size_t bytes) {
    switch (kind) {
    case kSampleData: {
        auto fresh = [] {
            auto sample = std::make_unique<QxSampleData>();
            fillSample(*sample, 12);
            return sample;
        };
        // What a new object writes is the same for every input: worked out once.
        static const std::vector<uint32_t> before = wordsOf(*fresh());
        auto sample = fresh();
        const int answer = sample->read(chunk, false);
        // 0 also stands for a named file that did not load, which keeps the path.
        const bool refused = answer == 2 || answer == 3 || (answer == 0 && chunk.hasOverrun());
        if (refused && wordsOf(*sample) != before) broken("a refused sample record changed the sample");
        if (answer == 1) {
            // Embedded samples take two to a word; a record naming a file takes the file's.
            if (sample->path == "empty" && sample->left && uint64_t(sample->length) > bytes * 2 + 1)
                broken("a sample record made more samples than it holds");
            sample->getMax();
            sample->findFirstZeroCross();
            sample->setLoop(0, sample->length / 2);
            sample->xfade(sample->length / 4);
            sample->normalize(1.0f);
            sample->cutEnd(1);
            wordsOf(*sample);
        }
        return answer;
    }
    case kRom: {
        static const std::vector<uint32_t> before = wordsOf(*filledRompler());
        auto rom = filledRompler();
        const int answer = rom->read(chunk, false);
        rom->setZonesToChunkSave(true);
        if (answer == 0 && wordsOf(*rom) != before) broken("a refused ROM record changed the zones");
        if (answer == 1) {
            rom->createMap(emptyKeyMap());
            rom->getZoneByKey(60, 100);
            rom->mapEqual();
            rom->normalize();
            rom->crop();
            wordsOf(*rom);
        }
        return answer;
    }
    case kSamplerPlus: {
        auto fresh = [] {
            auto data = std::make_unique<QxSamplerPlusData>();
            data->init(2);
            return data;
        };
        static const std::vector<uint32_t> before = wordsOf(*fresh());
        auto data = fresh();
        const int answer = data->read(chunk, false);
        if ((answer == 2 || answer == 3) && wordsOf(*data) != before)
            broken("a refused sampler-plus record changed the data");
        return answer;
    }
    default: {
        static const std::vector<uint32_t> before =
            wordsOf(*std::make_unique<QxSliceSampler>(sysInfo(), 0, true));
        auto slicer = std::make_unique<QxSliceSampler>(sysInfo(), 0, true);
        const int answer = slicer->read(chunk, false);
        if (answer != kQxReadOk) {
            if (wordsOf(*slicer) != before) broken("a refused slice sampler record changed the sampler");
        } else {
            for (int32_t layer : {0, 15}) {
                slicer->setYLayer(uint64_t(layer));
                slicer->fixMarker();
                slicer->trigger(0, 1.0f, 0.0f, 0.1f, 1.0f, 0.0f, false, -1.0f);
                slicer->process();
                slicer->trigger(QxSliceSampler::kWholeLayerSlice, 1.0f, 0.0f, 0.1f, 1.0f, 0.0f, true, -1.0f);
                slicer->process();
            }
            wordsOf(*slicer);
        }
        return answer;
    }
    }
}

} // namespace

int qxFuzzSamplerRecords(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    sampleFile();
    std::vector<uint32_t> words((size - 1 + 3) / 4);
    if (size > 1) std::memcpy(words.data(), data + 1, size - 1);
    QxChunk chunk(words.data(), size - 1);
    readAndCheck(data[0] % kKinds, chunk, size - 1);
    // A read past the end moves the cursor on, but must say so.
    if (!chunk.hasOverrun() && chunk.getCursor() * 4ull > size - 1)
        broken("the reader moved past the record");
    return 0;
}

int qxFuzzRomFile(const uint8_t* data, size_t size) {
    const std::string path = qxFuzzWrite("input.qxr", data, size);
    static const std::vector<uint32_t> before = wordsOf(*filledRompler());
    auto rom = filledRompler();
    if (!rom->loadQxRom(path.c_str())) {
        rom->setZonesToChunkSave(true);
        if (wordsOf(*rom) != before) broken("a refused ROM file changed the zones");
        return 0;
    }
    for (QxSampleZone* zone : rom->zones)
        if (zone->sample.left && uint64_t(zone->sample.length) > size * 2 + 1)
            broken("a ROM file made more samples than it holds");
    rom->createMap(emptyKeyMap());
    rom->mapUp();
    rom->multiNormalize();
    return 0;
}

std::vector<std::vector<uint8_t>> qxFuzzSamplerSeeds(const std::string& target) {
    std::vector<std::vector<uint8_t>> seeds;
    const std::string& file = sampleFile();
    auto recordSeed = [&](unsigned kind, const std::vector<uint32_t>& words) {
        std::vector<uint8_t> seed(1 + words.size() * 4);
        seed[0] = uint8_t(kind);
        if (!words.empty()) std::memcpy(seed.data() + 1, words.data(), words.size() * 4);
        seeds.push_back(std::move(seed));
    };
    if (target == "sampler_records") {
        {
            QxSampleData embedded, referenced, empty;
            fillSample(embedded, 33);
            embedded.setLoop(4, 20);
            embedded.loopOn = 1;
            referenced.load(file.c_str(), nullptr, nullptr);
            recordSeed(kSampleData, wordsOf(embedded));
            recordSeed(kSampleData, wordsOf(referenced));
            recordSeed(kSampleData, wordsOf(empty));
        }
        {
            QxRompler rom;
            fillRompler(rom);
            rom.setZonesToChunkSave(true);
            recordSeed(kRom, wordsOf(rom));
            rom.setZonesToChunkSave(false);
            rom.zones[0]->sample.load(file.c_str(), nullptr, nullptr);
            recordSeed(kRom, wordsOf(rom));
        }
        {
            QxSamplerPlusData loaded, empty;
            loaded.init(1);
            loaded.loadFile(file.c_str(), false, nullptr);
            recordSeed(kSamplerPlus, wordsOf(loaded));
            recordSeed(kSamplerPlus, wordsOf(empty));
        }
        {
            auto slicer = std::make_unique<QxSliceSampler>(sysInfo(), 0, true);
            recordSeed(kSlicer, wordsOf(*slicer));
            slicer->loadFile(file.c_str(), false, 0, false);
            slicer->doMathSlice();
            slicer->loadFile(file.c_str(), false, 3, false);
            recordSeed(kSlicer, wordsOf(*slicer));
        }
    } else if (target == "rom_file") {
        const std::string path = qxFuzzScratch() + "/seed.qxr";
        QxRompler rom;
        if (rom.saveQxRom(path.c_str())) seeds.push_back(readFile(path));
        fillRompler(rom);
        if (rom.saveQxRom(path.c_str())) seeds.push_back(readFile(path));
    }
    for (auto it = seeds.begin(); it != seeds.end();) it = it->empty() ? seeds.erase(it) : it + 1;
    return seeds;
}
