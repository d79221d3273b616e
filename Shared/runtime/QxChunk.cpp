/*
 * Serialises values as 32-bit words behind a five-word header: size in words, preset version,
 * tempo bits, sample-rate bits and magic. QxChunk works on a word buffer it owns or borrows, with
 * a cursor that keeps advancing past the end. Out-of-range accesses set an overrun flag instead of
 * touching memory, and reads there give zero. QxStreamChunk overrides the primitives to go through
 * a file, measuring against the file's byte length. Strings and byte blocks are a length word,
 * then data padded to whole words. saveClass writes an object twice: once counting to learn its
 * size, then into a buffer of exactly that size. The zlib helpers pack and unpack bodies, and
 * decompress turns a compressed chunk into its plain form.
 */
#include "QxChunk.h"

#include "QxLIB.h"
#include "QxMSGBOX.h"
#include "QxString.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// LoadFromFile refuses files above 1 GiB before allocating anything.
constexpr uint64_t kMaxChunkFileBytes = 1ull << 30;
// A forged length word must not make us allocate gigabytes: deflate never expands better than
// about 1032:1, and no state or preset comes near the absolute cap.
constexpr uint64_t kMaxInflatedBytes = 256ull << 20;
// decompress rejects a claimed plain size above the stream's bytes times this ratio, plus 64.
constexpr uint64_t kDeflateMaxRatio = 1032;

// Rounds up to whole words: 5 bytes give 2 words and 8 give 2.
uint32_t wordsFor(uint64_t bytes) {
    return static_cast<uint32_t>((bytes + 3) / 4);
}

void showFormatMessage() {
    const std::string name = QxLIB::getApplicationName();
    QxMSGBOX("\t This is no valid %s format!", name.c_str());
}

// A compressed magic with description maps to its plain description form; every other magic maps
// to the plain magic.
uint32_t plainCounterpart(uint32_t magic) {
    return magic == kQxMagicCompressedWithDescription ? kQxMagicPlainWithDescription : kQxMagicPlain;
}

// Runs one read and tells whether it alone stayed inside the data; an overrun from before stays
// marked.
template <typename Read> bool readAlone(bool& overrun, Read read) {
    // If an earlier read had overrun and this one stays inside, the result is true and the flag is
    // still set afterwards.
    const bool before = overrun;
    overrun = false;
    read();
    const bool ok = !overrun;
    overrun = overrun || before;
    return ok;
}

} // namespace

QxHeaderResult qxParseChunkHeader(const void* bytes, size_t byteCount, QxChunkHeader& header) {
    // The size is checked before the copy, so at most the header's bytes are ever read.
    if (!bytes || byteCount < kQxChunkHeaderWords * 4) return QxHeaderResult::tooShort;
    uint32_t w[kQxChunkHeaderWords];
    // Copying into a local array avoids reading the caller's bytes at an unaligned address.
    std::memcpy(w, bytes, sizeof w);
    header.size = w[0];
    header.presetVersion = w[1];
    std::memcpy(&header.tempo, &w[2], 4);
    std::memcpy(&header.sampleRate, &w[3], 4);
    header.magic = w[4];
    if (!qxIsValidChunkMagic(header.magic)) return QxHeaderResult::invalidMagic;
    // Magic is checked first, so foreign data reports invalidMagic rather than badSize. For 100
    // bytes of data, the size word may be from the header's word count up to 25.
    if (header.size < kQxChunkHeaderWords || header.size > byteCount / 4) return QxHeaderResult::badSize;
    return QxHeaderResult::ok;
}

// Turns a parse result into a reason for the user. Any value outside the listed cases gives
// "unreadable header".
std::string qxHeaderRefusal(QxHeaderResult result, const QxChunkHeader& header, size_t byteCount) {
    switch (result) {
    case QxHeaderResult::ok:
        return std::string();
    case QxHeaderResult::tooShort:
        return "too short: " + std::to_string(byteCount) + " bytes, where the header alone takes " +
               std::to_string(kQxChunkHeaderWords * 4);
    case QxHeaderResult::invalidMagic:
        return "not a state or preset (no chunk header: its magic word is " + std::to_string(header.magic) +
               ")";
    case QxHeaderResult::badSize:
        if (header.size < kQxChunkHeaderWords)
            return "its header counts " + std::to_string(header.size) +
                   " words, fewer than the header itself";
        return "cut short: its header counts " + std::to_string(header.size) + " words (" +
               std::to_string(uint64_t(header.size) * 4) + " bytes), the data holds " +
               std::to_string(byteCount / 4) + " words (" + std::to_string(byteCount) + " bytes)";
    }
    return "unreadable header";
}

// ---------------------------------------------------------------------------------------------
// QxChunk

QxChunk::QxChunk(uint32_t mode) : streamMode(mode) {}

// The caller keeps ownership, and the memory must outlive the chunk or the next buffer change.
QxChunk::QxChunk(void* data, size_t byteCount) {
    borrowBuffer(data, byteCount);
}

QxChunk::~QxChunk() {
    freeBuffer();
}

// Value-initialised, so new buffers are all zeros. A count of zero gives null rather than an empty
// array.
uint32_t* QxChunk::allocateWords(size_t count) {
    return count ? new uint32_t[count]() : nullptr;
}

// Only an owned buffer is deleted; a borrowed one is just dropped.
void QxChunk::freeBuffer() {
    if (!borrowed) delete[] words;
    words = nullptr;
    capacity = 0;
    borrowed = false;
}

void QxChunk::adoptBuffer(uint32_t* newWords, uint32_t wordCount) {
    // Adopting the pointer already held must not free it first.
    if (newWords != words) freeBuffer();
    words = newWords;
    capacity = newWords ? wordCount : 0;
    borrowed = false;
}

void QxChunk::borrowBuffer(void* data, size_t byteCount) {
    freeBuffer();
    words = static_cast<uint32_t*>(data);
    const size_t wordCount = data ? byteCount / 4 : 0;
    // Longer data is reached only up to the largest word count a uint32 can hold.
    capacity = static_cast<uint32_t>(std::min<size_t>(wordCount, std::numeric_limits<uint32_t>::max()));
    borrowed = data != nullptr;
}

uint64_t QxChunk::bytesRemaining() const {
    // The cursor can stand past capacity after overruns, which counts as nothing left.
    return cursor < capacity ? uint64_t(capacity - cursor) * 4 : 0;
}

void QxChunk::skipToEnd() {
    // Never moves the cursor back if it is already past the end.
    cursor = std::max(cursor, capacity);
}

// Saturates at the uint32 maximum, so a long run of overruns cannot wrap the cursor back into the
// data.
void QxChunk::advance(uint64_t wordCount) {
    const uint64_t next = uint64_t(cursor) + wordCount;
    cursor = static_cast<uint32_t>(std::min<uint64_t>(next, std::numeric_limits<uint32_t>::max()));
}

// An out-of-range read still advances, so word positions after it stay where a complete read would
// put them.
uint32_t QxChunk::readWord() {
    uint32_t value = 0;
    if (words && cursor < capacity)
        value = words[cursor];
    else
        markOverrun();
    advance(1);
    return value;
}

void QxChunk::writeWord(uint32_t value) {
    // In counting mode only the cursor moves; saveClass uses this to measure an object before
    // allocating.
    if (!counting) {
        if (words && cursor < capacity)
            words[cursor] = value;
        else
            markOverrun();
    }
    advance(1);
}

// readRaw does not move the cursor; each caller advances by its own rule afterwards. On refusal
// the destination is zeroed.
bool QxChunk::readRaw(void* data, size_t n) {
    if (n == 0) return true;
    if (!data) {
        markOverrun();
        return false;
    }
    if (!words || n > bytesRemaining()) {
        std::memset(data, 0, n);
        markOverrun();
        return false;
    }
    // The bytes start at the cursor's word; n need not be a multiple of four.
    std::memcpy(data, reinterpret_cast<const unsigned char*>(words + cursor), n);
    return true;
}

// Like readRaw, it leaves the cursor for the caller. In counting mode it writes nothing.
void QxChunk::writeRaw(const void* data, size_t n) {
    if (counting || n == 0) return;
    if (!data || !words || n > bytesRemaining()) {
        markOverrun();
        return;
    }
    std::memcpy(reinterpret_cast<unsigned char*>(words + cursor), data, n);
}

// With 10 bytes left, a length word of 12 returns -1 and moves the cursor to the end, so later
// reads only overrun.
int64_t QxChunk::readLength() {
    const int length = getInt();
    if (length < 0 || uint64_t(length) > bytesRemaining()) {
        // Skip what is left so that nothing after a refused length is read as values.
        skipToEnd();
        markOverrun();
        return -1;
    }
    return length;
}

bool QxChunk::writeLength(uint64_t n) {
    // Oversized lengths still leave a length word of 0 so the layout stays parseable. Returning n
    // > 0 tells callers whether a body follows.
    if (n > uint64_t(std::numeric_limits<int32_t>::max())) {
        markOverrun();
        addInt(0);
        return false;
    }
    addInt(static_cast<int>(n));
    return n > 0;
}

void QxChunk::writeZeroPadding(uint64_t length) {
    // Length 5 needs 3 padding bytes, length 8 needs none.
    const uint64_t padding = (4 - length % 4) % 4;
    if (padding == 0 || counting) return;
    // The caller's buffer may have held anything at the padding; the format wants zeros.
    const uint32_t zero = 0;
    // The cursor still points at the text's first word, because writeRaw did not advance. Padding
    // that would fall outside the buffer is skipped.
    const uint64_t at = uint64_t(cursor) * 4 + length;
    if (words && at + padding <= uint64_t(capacity) * 4)
        std::memcpy(reinterpret_cast<unsigned char*>(words) + at, &zero, padding);
}

void QxChunk::takeHeader(const QxChunkHeader& header) {
    size = header.size;
    presetVersion = header.presetVersion;
    tempo = header.tempo;
    sampleRate = header.sampleRate;
    magic = header.magic;
    // Body reads start right after the header.
    cursor = kQxChunkHeaderWords;
}

void QxChunk::addFloat(float value) {
    uint32_t bits;
    // The float's bits are stored as a word unchanged, with no numeric conversion.
    std::memcpy(&bits, &value, 4);
    writeWord(bits);
}

float QxChunk::getFloat() {
    const uint32_t bits = readWord();
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

bool QxChunk::getFloat(float& value) {
    return readAlone(overrun, [&] { value = getFloat(); });
}

void QxChunk::stepBack() {
    // Lets a caller re-read the last word; at position 0 it does nothing.
    if (cursor > 0) --cursor;
}

void QxChunk::add128Bit(QxBitfield128 value) {
    // Each word of the bitfield is written in order, and get128Bit reads them back in the same
    // order.
    for (uint32_t w : value.words) addInt(static_cast<int>(w));
}

QxBitfield128 QxChunk::get128Bit() {
    QxBitfield128 value;
    for (uint32_t& w : value.words) w = static_cast<uint32_t>(getInt());
    return value;
}

bool QxChunk::get128Bit(QxBitfield128& value) {
    return readAlone(overrun, [&] { value = get128Bit(); });
}

void QxChunk::addInt(int value) {
    writeWord(static_cast<uint32_t>(value));
}

int QxChunk::getInt() {
    return static_cast<int>(readWord());
}

bool QxChunk::getInt(int& value) {
    return readAlone(overrun, [&] { value = getInt(); });
}

void QxChunk::addVal(int value) {
    addInt(value);
}
void QxChunk::addVal(unsigned int value) {
    addInt(static_cast<int>(value));
}
void QxChunk::addVal(float value) {
    addFloat(value);
}
bool QxChunk::getVal(int& value) {
    return getInt(value);
}
bool QxChunk::getVal(unsigned int& value) {
    int v = 0;
    const bool ok = getInt(v);
    value = static_cast<unsigned int>(v);
    return ok;
}
bool QxChunk::getVal(float& value) {
    return getFloat(value);
}

// The cursor moves n / 4 words, rounded down. For n = 6 it moves one word while six bytes were
// written.
void QxChunk::writeBytes(const void* data, unsigned int n) {
    writeRaw(data, n);
    advance(n / 4);
}

// Advances rounded down like writeBytes, so it mirrors that layout.
bool QxChunk::readNextBytes(char* data, unsigned int n) {
    const bool ok = readRaw(data, n);
    advance(n / 4);
    return ok;
}

// Writes no length word; the caller must know n when reading back. Returns the words advanced.
int QxChunk::addString(const char* data, int n) {
    if (n <= 0) return 0;
    writeRaw(data, static_cast<size_t>(n));
    advance(static_cast<uint32_t>(n) / 4);
    return n / 4;
}

int QxChunk::getString(char* data, int n) {
    if (n <= 0) return 0;
    readRaw(data, static_cast<size_t>(n));
    advance(static_cast<uint32_t>(n) / 4);
    return n / 4;
}

// Advances rounded up, unlike readNextBytes, and returns the byte count past the last whole word.
unsigned int QxChunk::getBytes(unsigned char* data, unsigned int n) {
    readRaw(data, n);
    advance(wordsFor(n));
    return n % 4;
}

// For "abcde" the chunk holds a length word of 5, the five bytes and three zero bytes, and the
// cursor ends two words after the length word. Null or empty text leaves only the length word 0.
void QxChunk::addString(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    if (!writeLength(length)) return;
    writeRaw(text, length);
    writeZeroPadding(length);
    advance(wordsFor(length));
}

void QxChunk::addBytes(const unsigned char* data, unsigned long n) {
    if (!data) n = 0;
    if (!writeLength(n)) return;
    writeRaw(data, n);
    writeZeroPadding(n);
    advance(wordsFor(n));
}

// The caller's buffer must hold length + 1 bytes. A refused or zero length yields an empty string,
// and null text only skips the body. Returns words, not bytes.
int QxChunk::getString(char* text) {
    const int64_t length = readLength();
    if (length <= 0) {
        if (text) text[0] = 0;
        return 0;
    }
    if (!text) {
        advance(wordsFor(length));
        return static_cast<int>(wordsFor(length));
    }
    readRaw(text, static_cast<size_t>(length));
    text[length] = 0;
    advance(wordsFor(length));
    return static_cast<int>(wordsFor(length));
}

// The caller owns the result and frees it with delete[]. A zero or refused length returns null.
char* QxChunk::getString() {
    const int64_t length = readLength();
    if (length <= 0) return nullptr;
    char* text = new char[static_cast<size_t>(length) + 1];
    readRaw(text, static_cast<size_t>(length));
    text[length] = 0;
    advance(wordsFor(length));
    return text;
}

// An empty string is a success, while a refused length clears the text and returns false.
bool QxChunk::getString(std::string& text) {
    const int64_t length = readLength();
    if (length <= 0) {
        text.clear();
        return length == 0;
    }
    text.resize(static_cast<size_t>(length));
    const bool ok = readRaw(text.data(), static_cast<size_t>(length));
    advance(wordsFor(length));
    return ok;
}

// The whole string is consumed even when it does not fit or text is null. For capacity 4 and
// "hello" the buffer gets "hel" and the result is false.
bool QxChunk::getStringBounded(char* text, size_t textCapacity) {
    std::string value;
    const bool valid = readAlone(overrun, [&] { getString(value); });
    if (!text || textCapacity == 0) return false;
    const size_t n = std::min(value.size(), textCapacity - 1);
    std::memcpy(text, value.data(), n);
    text[n] = 0;
    return valid && n == value.size();
}

bool QxChunk::readHeader(bool silent) {
    // A stream chunk reads its header from the file; the cast guards a chunk built in stream mode
    // without being one.
    if (streamMode == kQxChunkStream) {
        auto* stream = dynamic_cast<QxStreamChunk*>(this);
        return stream && stream->readStreamHeader(silent);
    }
    if (!words) return false;
    QxChunkHeader header;
    const QxHeaderResult result = qxParseChunkHeader(words, uint64_t(capacity) * 4, header);
    if (result != QxHeaderResult::ok) {
        // Data too short for a header only marks an overrun; other refusals also show a message
        // unless silent.
        if (result == QxHeaderResult::tooShort)
            markOverrun();
        else if (!silent)
            showFormatMessage();
        return false;
    }
    takeHeader(header);
    return true;
}

std::string QxChunk::headerRefusal() const {
    if (streamMode == kQxChunkStream) return "the file has no valid chunk header";
    QxChunkHeader header;
    const uint64_t bytes = uint64_t(capacity) * 4;
    return qxHeaderRefusal(qxParseChunkHeader(words, bytes, header), header, bytes);
}

// Bytes past the last whole word of the file are not read.
bool QxChunk::LoadFromFile(const char* path, bool silent) {
    if (!path || std::strlen(path) < 2) return false;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, &std::fclose);
    if (std::fseek(file, 0, SEEK_END) != 0) return false;
    const long end = std::ftell(file);
    if (end <= 0 || uint64_t(end) > kMaxChunkFileBytes) return false;
    std::rewind(file);
    const uint32_t wordCount = static_cast<uint32_t>(uint64_t(end) / 4);
    if (wordCount < kQxChunkHeaderWords) return false;
    // The data stays with the unique_ptr until the header checks out, so a refused file leaves the
    // chunk's previous buffer untouched.
    std::unique_ptr<uint32_t[]> data(allocateWords(wordCount));
    if (std::fread(data.get(), 4, wordCount, file) != wordCount) return false;

    QxChunkHeader header;
    const QxHeaderResult result = qxParseChunkHeader(data.get(), uint64_t(wordCount) * 4, header);
    if (result != QxHeaderResult::ok) {
        if (!silent && result != QxHeaderResult::tooShort) showFormatMessage();
        return false;
    }
    adoptBuffer(data.release(), wordCount);
    loaded = true;
    takeHeader(header);
    filePath = path;
    return true;
}

// A compressed chunk is the header, one word with the plain body's byte count, then the deflate
// stream up to header.size words.
bool QxChunk::decompress() {
    if (streamMode == kQxChunkStream || !words) return false;
    QxChunkHeader header;
    if (qxParseChunkHeader(words, uint64_t(capacity) * 4, header) != QxHeaderResult::ok) return false;
    if (!qxIsCompressedChunkMagic(header.magic) || header.size < kQxChunkHeaderWords + 2) return false;
    const uint64_t plainBytes = words[kQxChunkHeaderWords];
    // A size of 30 words leaves 24 stream words, i.e. 96 bytes.
    const uint64_t streamBytes = uint64_t(header.size - kQxChunkHeaderWords - 1) * 4;
    // a body is whole words; anything else was not written by a chunk
    if (plainBytes % 4 != 0) return false;
    // With 96 stream bytes, a claim above 96 × 1032 + 64 = 99136 bytes is refused before anything
    // is allocated.
    if (plainBytes > kMaxInflatedBytes || plainBytes > streamBytes * kDeflateMaxRatio + 64) return false;

    const uint32_t plainWords = kQxChunkHeaderWords + wordsFor(plainBytes);
    std::unique_ptr<uint32_t[]> plain(allocateWords(plainWords));
    const auto* source = reinterpret_cast<const unsigned char*>(words + kQxChunkHeaderWords + 1);
    auto* destination = reinterpret_cast<unsigned char*>(plain.get() + kQxChunkHeaderWords);
    const unsigned int produced = uncompress_MemoryArray(source, static_cast<unsigned int>(streamBytes),
                                                         destination, static_cast<unsigned int>(plainBytes));
    // The inflated length must equal the recorded one exactly; a shorter body is refused.
    if (produced == kQxInflateFailed || produced != plainBytes) return false;

    // The header is copied unchanged, then its size and magic words are rewritten to the plain
    // form.
    std::memcpy(plain.get(), words, kQxChunkHeaderWords * 4);
    plain[0] = plainWords;
    plain[4] = plainCounterpart(header.magic);
    adoptBuffer(plain.release(), plainWords);
    // takeHeader loads the compressed header's values and puts the cursor at the body; size and
    // magic are then replaced to match the new buffer.
    takeHeader(header);
    size = plainWords;
    magic = plainCounterpart(header.magic);
    return true;
}

// ---------------------------------------------------------------------------------------------
// QxStreamChunk

QxStreamChunk::QxStreamChunk() : QxChunk(kQxChunkStream) {
    // A stream never counts; its writes go straight to the file.
    counting = false;
}

QxStreamChunk::~QxStreamChunk() {
    close();
}

// WriteToFile left 0 in the size word, so on close it is rewritten with the file's whole-word
// count.
void QxStreamChunk::close() {
    if (written && file.isOpen()) {
        const long length = file.getSize();
        const uint32_t wordCount = length > 0 ? static_cast<uint32_t>(length / 4) : 0;
        file.rewind();
        if (!file.write(&wordCount, 4)) markOverrun();
    }
    written = false;
    // a stream that could not be put in place counts as cut short
    if (!file.close()) markOverrun();
    fileSize = 0;
    filePosition = 0;
}

// Bounded by the file's bytes, not by the word buffer.
uint64_t QxStreamChunk::bytesRemaining() const {
    return filePosition < fileSize ? fileSize - filePosition : 0;
}

void QxStreamChunk::skipToEnd() {
    filePosition = fileSize;
}

// Reads beyond the measured length are refused up front. Any failure zeroes the destination and
// moves to the end of the file.
bool QxStreamChunk::fileRead(void* data, size_t n) {
    if (n == 0) return true;
    if (!file.isOpen() || n > bytesRemaining() || n > size_t(std::numeric_limits<int32_t>::max()) ||
        !file.read(data, static_cast<int32_t>(n))) {
        if (data) std::memset(data, 0, n);
        filePosition = fileSize; // nothing after a short read is trusted
        markOverrun();
        return false;
    }
    filePosition += n;
    return true;
}

// Consumes bytes through a 256-byte scratch buffer, stopping at the first failed read.
void QxStreamChunk::skipBytes(size_t n) {
    unsigned char scratch[256];
    while (n > 0) {
        const size_t piece = std::min(n, sizeof scratch);
        if (!fileRead(scratch, piece)) return;
        n -= piece;
    }
}

// fileSize grows with writes, so reads after a write are bounded by what was written.
void QxStreamChunk::fileWrite(const void* data, size_t n) {
    if (n == 0) return;
    if (!file.isOpen() || n > size_t(std::numeric_limits<int32_t>::max()) ||
        !file.write(data, static_cast<int32_t>(n))) {
        markOverrun();
        return;
    }
    filePosition += n;
    fileSize = std::max(fileSize, filePosition);
}

// The stream forms write the value's own bytes and still move the cursor, so getCursor counts
// words as in memory.
void QxStreamChunk::addFloat(float value) {
    fileWrite(&value, 4);
    advance(1);
}

float QxStreamChunk::getFloat() {
    float value = 0.0f;
    fileRead(&value, 4);
    advance(1);
    return value;
}

bool QxStreamChunk::getFloat(float& value) {
    return readAlone(overrun, [&] { value = getFloat(); });
}

void QxStreamChunk::addInt(int value) {
    fileWrite(&value, 4);
    advance(1);
}

int QxStreamChunk::getInt() {
    int value = 0;
    fileRead(&value, 4);
    advance(1);
    return value;
}

bool QxStreamChunk::getInt(int& value) {
    return readAlone(overrun, [&] { value = getInt(); });
}

uint32_t QxStreamChunk::readNext4Bytes() {
    return static_cast<uint32_t>(getInt());
}

void QxStreamChunk::writeBytes(const void* data, unsigned int n) {
    if (!data) n = 0;
    fileWrite(data, n);
    advance(n / 4);
}

bool QxStreamChunk::readNextBytes(char* data, unsigned int n) {
    const bool ok = fileRead(data, n);
    advance(n / 4);
    return ok;
}

int QxStreamChunk::addString(const char* data, int n) {
    if (n <= 0 || !data) return 0;
    fileWrite(data, static_cast<size_t>(n));
    advance(static_cast<uint32_t>(n) / 4);
    return n / 4;
}

int QxStreamChunk::getString(char* data, int n) {
    if (n <= 0) return 0;
    fileRead(data, static_cast<size_t>(n));
    advance(static_cast<uint32_t>(n) / 4);
    return n / 4;
}

unsigned int QxStreamChunk::getBytes(unsigned char* data, unsigned int n) {
    // After n = 5 bytes, three padding bytes are skipped, so the next read starts on a word
    // boundary.
    if (fileRead(data, n)) skipBytes(wordsFor(n) * 4 - n);
    advance(wordsFor(n));
    return n % 4;
}

// "abcdef" is padded with 'a' and 'b'; "a" is padded with 'a', 0, 0.
void QxStreamChunk::addString(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    if (!writeLength(length)) return;
    fileWrite(text, length);
    // The stream form pads with the text's first bytes; where the text is shorter than its
    // padding, zeros stand in rather than bytes past its end.
    const size_t padding = (4 - length % 4) % 4;
    unsigned char pad[3] = {0, 0, 0};
    for (size_t i = 0; i < padding; ++i) pad[i] = i < length ? static_cast<unsigned char>(text[i]) : 0;
    fileWrite(pad, padding);
    advance(wordsFor(length));
}

void QxStreamChunk::addBytes(const unsigned char* data, unsigned long n) {
    if (!data) n = 0;
    if (!writeLength(n)) return;
    fileWrite(data, n);
    const unsigned char pad[3] = {0, 0, 0};
    fileWrite(pad, (4 - n % 4) % 4);
    advance(wordsFor(n));
}

// Returns the byte length, where the in-memory form returns words.
int QxStreamChunk::getString(char* text) {
    const int64_t length = readLength();
    if (length < 0) {
        if (text) text[0] = 0;
        return 0;
    }
    if (length == 0) return 0; // the stream form leaves the buffer as it is
    if (text) {
        if (fileRead(text, static_cast<size_t>(length))) skipBytes(wordsFor(length) * 4 - length);
        text[length] = 0;
    } else {
        // With null text the whole padded body is skipped.
        skipBytes(wordsFor(length) * 4);
    }
    advance(wordsFor(length));
    return static_cast<int>(length);
}

char* QxStreamChunk::getString() {
    const int64_t length = readLength();
    if (length <= 0) return nullptr;
    char* text = new char[static_cast<size_t>(length) + 1];
    if (fileRead(text, static_cast<size_t>(length))) skipBytes(wordsFor(length) * 4 - length);
    text[length] = 0;
    advance(wordsFor(length));
    return text;
}

// The text is only replaced after a complete read; a failed read clears it.
bool QxStreamChunk::getString(std::string& text) {
    const int64_t length = readLength();
    if (length < 0) {
        text.clear();
        return false;
    }
    if (length == 0) return true; // the stream form leaves the text as it is
    std::string value(static_cast<size_t>(length), '\0');
    const bool ok = fileRead(value.data(), value.size());
    if (ok) skipBytes(wordsFor(length) * 4 - length);
    advance(wordsFor(length));
    text = ok ? value : std::string();
    return ok;
}

// The header goes out with a size word of 0, set by close. The magic word is the one after
// kQxMagicPlain when withDescription is set.
bool QxStreamChunk::WriteToFile(const char* path, bool withDescription) {
    close();
    if (!path || std::strlen(path) < 2) return false;
    if (!file.openForWrite(path)) return false;
    cursor = 0;
    fileSize = filePosition = 0;
    presetVersion = static_cast<uint32_t>(QxLIB::getPresetVersion());
    addInt(static_cast<int>(cursor));
    addInt(static_cast<int>(presetVersion));
    addFloat(tempo);
    addFloat(sampleRate);
    magic = kQxMagicPlain + (withDescription ? 1 : 0);
    addInt(static_cast<int>(magic));
    written = true;
    return true;
}

bool QxStreamChunk::LoadFromFile(const char* path) {
    close();
    if (!path || std::strlen(path) < 2) return false;
    if (!file.openForRead(path)) return false;
    // The file's length bounds every read.
    std::FILE* probe = std::fopen(path, "rb");
    uint64_t length = 0;
    if (probe) {
        if (std::fseek(probe, 0, SEEK_END) == 0) {
            const long end = std::ftell(probe);
            length = end > 0 ? uint64_t(end) : 0;
        }
        std::fclose(probe);
    }
    fileSize = length;
    if (!readStreamHeader(false)) {
        close();
        return false;
    }
    filePath = path;
    loaded = true;
    if (magic != kQxMagicPlain) {
        // A stream chunk cannot inflate a compressed chunk nor hold a description record.
        close();
        return false;
    }
    return true;
}

bool QxStreamChunk::readStreamHeader(bool silent) {
    if (!file.isOpen()) return false;
    file.rewind();
    filePosition = 0;
    cursor = 0;
    unsigned char bytes[kQxChunkHeaderWords * 4];
    if (!fileRead(bytes, sizeof bytes)) return false;
    // The header is parsed from its 20 bytes; word 0 is checked against the whole file.
    QxChunkHeader header;
    // For a 400-byte file the size word may be at most 100.
    const QxHeaderResult result =
        qxParseChunkHeader(bytes, size_t(std::min<uint64_t>(fileSize, SIZE_MAX)), header);
    if (result != QxHeaderResult::ok) {
        if (!silent && result != QxHeaderResult::tooShort) showFormatMessage();
        return false;
    }
    takeHeader(header);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Save and load

bool saveClass(QxChunkableClass* object, QxChunk& chunk) {
    // Stream chunks are refused because the two-pass sizing needs a word buffer.
    if (!object || chunk.getMode() == kQxChunkStream) return false;
    chunk.clearOverrun();
    // The first pass only counts words.
    chunk.setCounting(true);
    chunk.setPresetVersion(static_cast<uint32_t>(QxLIB::getPresetVersion()));
    // The count starts at the header, so it includes the header words.
    chunk.setCursor(kQxChunkHeaderWords);
    object->write(chunk);

    chunk.setCounting(false);
    const uint32_t count = chunk.getCursor();
    // The buffer is exactly the counted size, and any later difference shows up as overrun or a
    // cursor mismatch.
    chunk.adoptBuffer(QxChunk::allocateWords(count), count);

    chunk.setCursor(0);
    chunk.setMagic(kQxMagicPlain);
    // The header is written at cursor 0, then the object a second time. The result needs both
    // passes to write the same number of words.
    chunk.addInt(static_cast<int>(count));
    chunk.addInt(static_cast<int>(chunk.getPresetVersion()));
    chunk.addFloat(chunk.getTempo());
    chunk.addFloat(chunk.getSampleRate());
    chunk.addInt(static_cast<int>(kQxMagicPlain));
    object->write(chunk);
    return !chunk.hasOverrun() && chunk.getCursor() == count;
}

bool loadClass(QxChunkableClass* object, QxChunk& chunk) {
    if (!object) return false;
    // With no data there is nothing to read: letting the object read zeros would wipe it.
    if (!chunk.readHeader(false)) return false;
    // A stream chunk cannot inflate a compressed chunk, so only the plain magic is read.
    if (chunk.getMode() == kQxChunkStream && chunk.getMagic() != kQxMagicPlain) return false;
    // Only a return value of 1 from read counts as success.
    return object->read(chunk, false) == 1;
}

bool saveClassWithPath(QxChunkableClass* object, const char* path) {
    if (!object || !path) return false;
    QxChunk chunk;
    if (!saveClass(object, chunk)) return false;
    std::string error;
    // The file gets exactly the words written, header included.
    if (std::strlen(path) < 2 ||
        !qxsys::SysSafeFile::writeBytes(path, chunk.getBuffer(), size_t(chunk.getCursor()) * 4, error)) {
        QxMSGBOX("saving preset to '%s' failed: %s", path, qxsys::SysSafeFile::reason(path, error).c_str());
        return false;
    }
    // The preset is renamed only after the file is written.
    object->setPresetName(getFileNameWithoutExtension(getFileNameWithExtension(path)).c_str());
    return true;
}

bool loadClassWithPath(QxChunkableClass* object, const char* path) {
    if (!object) return false;
    QxChunk chunk;
    // The chunk is handed to read as loaded; no decompress step runs here.
    if (!chunk.LoadFromFile(path, false)) return false;
    if (object->read(chunk, false) != 1) return false;
    object->setPresetName(getFileNameWithoutExtension(getFileNameWithExtension(path)).c_str());
    return true;
}

// ---------------------------------------------------------------------------------------------
// zlib

bool compress_memory(const void* data, unsigned long length, std::vector<unsigned char>& out) {
    out.clear();
    if (!data && length > 0) return false;
    z_stream stream{};
    // Level 9 asks zlib for its strongest compression.
    if (deflateInit(&stream, 9) != Z_OK) return false;
    constexpr size_t kStep = 8192;
    unsigned char block[kStep];
    stream.next_out = block;
    stream.avail_out = kStep;
    // Output leaves the fixed block only when it is full; the last partial block is appended after
    // finishing.
    auto flushFullBlock = [&] {
        if (stream.avail_out == 0) {
            out.insert(out.end(), block, block + kStep);
            stream.next_out = block;
            stream.avail_out = kStep;
        }
    };

    const auto* in = static_cast<const Bytef*>(data);
    unsigned long left = length;
    bool ok = true;
    while (ok && left > 0) {
        // Input is fed in pieces of at most 2^30 bytes so each length fits zlib's uInt.
        const uInt piece = static_cast<uInt>(std::min<unsigned long>(left, 1ul << 30));
        stream.next_in = const_cast<Bytef*>(in);
        stream.avail_in = piece;
        while (stream.avail_in > 0) {
            if (deflate(&stream, Z_NO_FLUSH) == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            flushFullBlock();
        }
        in += piece;
        left -= piece;
    }
    while (ok) {
        const int result = deflate(&stream, Z_FINISH);
        if (result == Z_STREAM_END) break;
        // Z_OK or Z_BUF_ERROR with a full block just means more output is pending; anything else
        // ends in failure.
        if ((result != Z_OK && result != Z_BUF_ERROR) || stream.avail_out != 0) {
            ok = false;
            break;
        }
        flushFullBlock();
    }
    if (ok) out.insert(out.end(), block, block + (kStep - stream.avail_out));
    deflateEnd(&stream);
    if (!ok) out.clear();
    return ok;
}

unsigned int uncompress_MemoryArray(const unsigned char* source, unsigned int length,
                                    unsigned char* destination, unsigned int capacity) {
    // One Z_FINISH pass: the result counts only if the whole stream ends within capacity. The
    // dummy byte gives zlib a valid pointer when there is no destination.
    if (!source || length == 0) return kQxInflateFailed;
    if (!destination && capacity > 0) return kQxInflateFailed;
    unsigned char dummy = 0;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return kQxInflateFailed;
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = length;
    stream.next_out = destination ? destination : &dummy;
    stream.avail_out = capacity;
    const int result = inflate(&stream, Z_FINISH);
    const unsigned int produced = static_cast<unsigned int>(stream.total_out);
    inflateEnd(&stream);
    return result == Z_STREAM_END ? produced : kQxInflateFailed;
}

unsigned int uncompress_Memory(const std::vector<unsigned char>& source, unsigned char* destination,
                               unsigned int capacity) {
    // Larger sources could not be passed as an unsigned int length.
    if (source.empty() || source.size() > std::numeric_limits<unsigned int>::max()) return kQxInflateFailed;
    return uncompress_MemoryArray(source.data(), static_cast<unsigned int>(source.size()), destination,
                                  capacity);
}

bool uncompress_ToVector(const unsigned char* source, size_t length, std::vector<unsigned char>& out,
                         size_t maxBytes) {
    out.clear();
    // The whole input must fit in one zlib avail_in.
    if (!source || length == 0 || length > std::numeric_limits<uInt>::max()) return false;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = static_cast<uInt>(length);
    constexpr size_t kStep = 8192;
    int result = Z_OK;
    while (result == Z_OK) {
        const size_t have = out.size();
        // Output grows in steps of at most 8192 bytes up to maxBytes. With maxBytes 10000 the
        // steps are 8192 and 1808, and a stream still unfinished then fails.
        const size_t grow = std::min(kStep, maxBytes - have);
        if (grow == 0) break;
        out.resize(have + grow);
        stream.next_out = out.data() + have;
        stream.avail_out = static_cast<uInt>(grow);
        result = inflate(&stream, Z_NO_FLUSH);
        out.resize(have + (grow - stream.avail_out));
        // Running out of input without reaching the stream end means the data was cut short.
        if (result == Z_BUF_ERROR && stream.avail_in == 0) break; // truncated stream
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END) {
        out.clear();
        return false;
    }
    return true;
}
