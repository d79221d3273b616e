#pragma once
// The framework's serialisation format: a flat array of little-endian 32-bit words behind a
// five-word header (word count, preset version, tempo, sample rate, magic). QxChunk holds the
// words in memory, QxStreamChunk writes and reads them straight to and from a file.
//
// Every read is checked against the data that is really there: a read past the end returns 0
// or an empty text and sets the overrun flag, which readers test once after their record.
#include "QxStreamableFile.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little, "chunk words are stored little-endian");

// The morph data record of the framework's step tables; only named here.
class QxMorphChunk;

struct QxBitfield128 {
    uint32_t words[4] = {0, 0, 0, 0};
    bool operator==(const QxBitfield128&) const = default;
};

constexpr uint32_t kQxMagicPlain = 26101977;
constexpr uint32_t kQxMagicPlainWithDescription = 26101978;
constexpr uint32_t kQxMagicCompressed = 26453980;
constexpr uint32_t kQxMagicCompressedWithDescription = 26453981;
// What a new chunk holds before anything is read or written; never valid in a file.
constexpr uint32_t kQxMagicUnset = 26453978;

constexpr uint32_t kQxChunkHeaderWords = 5;

inline bool qxIsValidChunkMagic(uint32_t magic) {
    return magic == kQxMagicPlain || magic == kQxMagicPlainWithDescription || magic == kQxMagicCompressed ||
           magic == kQxMagicCompressedWithDescription;
}
inline bool qxIsCompressedChunkMagic(uint32_t magic) {
    return magic == kQxMagicCompressed || magic == kQxMagicCompressedWithDescription;
}

// Chunk modes.
constexpr uint32_t kQxChunkMemory = 0;
constexpr uint32_t kQxChunkStream = 1;
constexpr uint32_t kQxChunkGrowing = 3; // a memory chunk whose owner grows the buffer while writing

struct QxChunkHeader {
    uint32_t size = 0;
    uint32_t presetVersion = 0;
    float tempo = 120.0f;
    float sampleRate = 44100.0f;
    uint32_t magic = kQxMagicUnset;
};

enum class QxHeaderResult {
    ok,
    tooShort,     // fewer than five words
    invalidMagic, // none of the four file magics
    badSize,      // word 0 below the header or above the data really present
};

// Pure parse of the header at the start of bytes; checks word 0 against the bytes present.
QxHeaderResult qxParseChunkHeader(const void* bytes, size_t byteCount, QxChunkHeader& header);
// Why qxParseChunkHeader refused a header of byteCount bytes, in words for the user; empty for ok.
std::string qxHeaderRefusal(QxHeaderResult result, const QxChunkHeader& header, size_t byteCount);

class QxChunk {
public:
    explicit QxChunk(uint32_t mode = kQxChunkMemory);
    // Wraps memory owned by the caller (host chunk data, undo words): nothing is copied and the
    // chunk never frees it. Only whole words of byteCount are readable.
    QxChunk(void* data, size_t byteCount);
    virtual ~QxChunk();
    QxChunk(const QxChunk&) = delete;
    QxChunk& operator=(const QxChunk&) = delete;

    // Value operations; any thread, one thread at a time per chunk. Writes in counting mode only
    // advance the cursor.
    virtual void addFloat(float value);
    virtual float getFloat();
    virtual bool getFloat(float& value);
    virtual void stepBack();
    virtual void add128Bit(QxBitfield128 value);
    virtual QxBitfield128 get128Bit();
    virtual bool get128Bit(QxBitfield128& value);
    virtual void addInt(int value);
    virtual int getInt();
    virtual bool getInt(int& value);
    virtual void addVal(int value);
    virtual void addVal(unsigned int value);
    virtual void addVal(float value);
    virtual bool getVal(int& value);
    virtual bool getVal(unsigned int& value);
    virtual bool getVal(float& value);
    // Raw blocks without a length word; the cursor advances by n / 4 (rounded down).
    virtual void writeBytes(const void* data, unsigned int n);
    virtual bool readNextBytes(char* data, unsigned int n);
    virtual int addString(const char* data, int n);
    virtual int getString(char* data, int n);
    // n bytes; the cursor advances by n / 4 rounded up; returns n mod 4.
    virtual unsigned int getBytes(unsigned char* data, unsigned int n);
    // Length word, the characters, zero padding to the next word; null writes the length 0.
    virtual void addString(const char* text);
    // Length word, n bytes, padding; null writes the length 0.
    virtual void addBytes(const unsigned char* data, unsigned long n);
    // Length-prefixed text into a caller buffer with no stated size: prefer the bounded form.
    // Returns the words of text read, or 0 for an empty or refused text.
    virtual int getString(char* text);
    // Length-prefixed text as a new[] array the caller deletes; null for an empty text.
    virtual char* getString();
    virtual bool getString(std::string& text);

    // Length-prefixed text into a buffer of capacity characters (terminator included): a longer
    // text is cut to fit but consumed whole. True when the whole text fit.
    bool getStringBounded(char* text, size_t capacity);

    // Reads the five header words at cursor 0 into the fields; false (with the format message
    // unless silent) for an invalid magic, and for a header that does not fit the data. The cursor
    // is left at word 5.
    bool readHeader(bool silent);
    // Why readHeader refused this chunk, in words for the user.
    std::string headerRefusal() const;
    // Reads a whole chunk file; the previous buffer and fields stay as they were when the file is
    // refused. True for a valid magic.
    bool LoadFromFile(const char* path, bool silent);

    // For a compressed chunk (after readHeader): replaces the buffer by the inflated plain form
    // (magic 26101977, or 26101978 for the described form) with the cursor at word 5. False, and
    // nothing changed, when the stream does not inflate to exactly its stored length.
    bool decompress();

    // Buffer management; owned buffers are new[] arrays of uint32_t.
    static uint32_t* allocateWords(size_t count);          // zero-filled; null for 0
    void adoptBuffer(uint32_t* words, uint32_t wordCount); // takes ownership
    void borrowBuffer(void* data, size_t byteCount);       // caller keeps ownership
    void freeBuffer();
    uint32_t* getBuffer() const { return words; }
    uint32_t getCapacity() const { return capacity; }
    bool isBorrowed() const { return borrowed; }

    uint32_t getMode() const { return streamMode; }
    uint32_t getCursor() const { return cursor; }
    void setCursor(uint32_t value) { cursor = value; }
    uint32_t getSize() const { return size; }
    void setSize(uint32_t value) { size = value; }
    uint32_t getMagic() const { return magic; }
    void setMagic(uint32_t value) { magic = value; }
    uint32_t getPresetVersion() const { return presetVersion; }
    void setPresetVersion(uint32_t value) { presetVersion = value; }
    float getTempo() const { return tempo; }
    void setTempo(float value) { tempo = value; }
    float getSampleRate() const { return sampleRate; }
    void setSampleRate(float value) { sampleRate = value; }
    bool isCounting() const { return counting; }
    void setCounting(bool on) { counting = on; }
    bool isLoaded() const { return loaded; }
    // The file a preset entry or loaded state came from.
    const std::string& getFilePath() const { return filePath; }
    void setFilePath(const std::string& path) { filePath = path; }

    // Bytes left to read from the cursor to the end of the data; lets a reader check a stored
    // count before it allocates or applies anything.
    uint64_t getBytesRemaining() const { return bytesRemaining(); }

    // Set by any read past the data, refused length or write past the buffer.
    bool hasOverrun() const { return overrun; }
    void clearOverrun() { overrun = false; }
    void setOverrun() { overrun = true; }

    // File tracking: while trackFiles is set, readers of sample records note the files they
    // loaded and the names they could not find, so that the owner can report or collect them.
    bool trackFiles = false;
    std::vector<std::string> missingFiles;
    std::vector<std::string> usedFiles;

protected:
    // Memory reads and writes of one word at the cursor, checked against the capacity.
    uint32_t readWord();
    void writeWord(uint32_t value);
    // Copies n bytes at the cursor; false (and zeros) when they are not all there.
    bool readRaw(void* data, size_t n);
    void writeRaw(const void* data, size_t n);
    // Bytes left from the cursor to the end of the data.
    virtual uint64_t bytesRemaining() const;
    virtual void skipToEnd();
    void advance(uint64_t wordCount);
    void markOverrun() { overrun = true; }
    // Length word of a text or block: -1 when it is negative or longer than the data left (the
    // rest of the data is then skipped).
    int64_t readLength();
    // Writes the length word of a text or block; false when nothing is to follow it (empty, or too
    // long for the format: then 0 is written and the overrun marked).
    bool writeLength(uint64_t n);
    // Zeros the padding after `length` bytes written at the cursor, up to the next whole word.
    void writeZeroPadding(uint64_t length);
    // Takes size, version, tempo, rate and magic from a parsed header and puts the cursor after it.
    void takeHeader(const QxChunkHeader& header);

    bool borrowed = false;
    uint32_t magic = kQxMagicUnset;
    uint32_t presetVersion = 0;
    float tempo = 120.0f;
    float sampleRate = 44100.0f;
    uint32_t* words = nullptr;
    uint32_t streamMode = kQxChunkMemory;
    uint32_t cursor = 0;
    uint32_t size = 0;
    uint32_t capacity = 0; // words really present in the buffer
    bool loaded = false;
    bool counting = true;
    bool overrun = false;
    std::string filePath;
};

// A chunk that writes and reads its words straight to and from a file.
class QxStreamChunk : public QxChunk {
public:
    QxStreamChunk();
    // Patches word 0 of a written file with its length in words and closes it.
    ~QxStreamChunk() override;

    void addFloat(float value) override;
    float getFloat() override;
    bool getFloat(float& value) override;
    void addInt(int value) override;
    int getInt() override;
    bool getInt(int& value) override;
    void writeBytes(const void* data, unsigned int n) override;
    bool readNextBytes(char* data, unsigned int n) override;
    int addString(const char* data, int n) override;
    int getString(char* data, int n) override;
    unsigned int getBytes(unsigned char* data, unsigned int n) override;
    void addString(const char* text) override;
    void addBytes(const unsigned char* data, unsigned long n) override;
    int getString(char* text) override;
    char* getString() override;
    bool getString(std::string& text) override;
    using QxChunk::addVal;
    using QxChunk::getVal;

    uint32_t readNext4Bytes();

    // Opens the file for writing and writes the header (word count patched on destruction).
    bool WriteToFile(const char* path, bool withDescription);
    // Opens the file and reads its header; true only for a plain chunk without description.
    bool LoadFromFile(const char* path);
    void close();
    // Why the file could not be opened or put in place ("" when it was).
    const std::string& lastError() const { return file.lastError(); }

    // Rewinds and reads the five header words; word 0 is checked against the file's length.
    bool readStreamHeader(bool silent);

protected:
    uint64_t bytesRemaining() const override;
    void skipToEnd() override;

private:
    bool fileRead(void* data, size_t n);
    void fileWrite(const void* data, size_t n);
    void skipBytes(size_t n);

    bool written = false;
    uint64_t fileSize = 0;
    uint64_t filePosition = 0;
    QxStreamableFile file;
};

// The interface of objects that write and read themselves into a chunk.
class QxChunkableClass {
public:
    virtual ~QxChunkableClass() = default;
    // 1 means success; the save and load routines pass false for skip.
    virtual int read(QxChunk& chunk, bool skip) = 0;
    virtual void write(QxChunk& chunk) = 0;
    virtual void reservedChunkable1() {}
    virtual void readMorphChunk(QxMorphChunk&) {}
    virtual void writeMorphChunk(QxChunk&, QxMorphChunk&) {}
    virtual void setPresetName(const char*) {}
    virtual const char* getPresetNamePtr() { return nullptr; }
    virtual const char* getPresetFolderPtr() { return nullptr; }
    virtual void reservedChunkable2() {}
};

// Two-pass save into a memory chunk; false when the object's second pass does not write exactly
// what it counted.
bool saveClass(QxChunkableClass* object, QxChunk& chunk);
// Reads the header and lets the object read itself; true when read returns 1. An invalid magic
// is reported (the format message) and read is not called.
bool loadClass(QxChunkableClass* object, QxChunk& chunk);
// The file forms; the dialog forms choose a path and then call these.
bool saveClassWithPath(QxChunkableClass* object, const char* path);
bool loadClassWithPath(QxChunkableClass* object, const char* path);

// zlib wrappers; any thread, state on the stack.
constexpr unsigned int kQxInflateFailed = 0xFFFFFFFFu;
// Deflate at level 9, gathered in 8192-byte steps; false (and out empty) when zlib fails.
bool compress_memory(const void* data, unsigned long length, std::vector<unsigned char>& out);
// Inflates into destination; the byte count when the stream ends inside it, else kQxInflateFailed.
unsigned int uncompress_MemoryArray(const unsigned char* source, unsigned int length,
                                    unsigned char* destination, unsigned int capacity);
unsigned int uncompress_Memory(const std::vector<unsigned char>& source, unsigned char* destination,
                               unsigned int capacity);
// Inflates a complete stream into out, which grows as needed up to maxBytes; false on a
// corrupt, truncated or oversized stream.
bool uncompress_ToVector(const unsigned char* source, size_t length, std::vector<unsigned char>& out,
                         size_t maxBytes);
