/*
 * Saves and loads an envelope as a single chunk file. Saving runs the envelope's record writer
 * twice: first into a counting chunk to learn the word count, then into a buffer of exactly that
 * size. It then fills the header words and writes total × 4 bytes. Loading reads the file,
 * decompresses it when the magic asks for that, skips the header and hands the rest to the
 * envelope, which must accept it without reading past the end.
 */
#include "QxEnvelopeFile.h"

#include "QxChunk.h"
#include "QxChunkRead.h"
#include "QxFileio.h"
#include "QxLIB.h"

#include <cstring>

bool qxSaveEnvelopeFile(QxFlexEnvelope& envelope, const char* path) {
    if (!path || std::strlen(path) < 2) return false;
    QxChunk counter;
    // The counting pass only advances the cursor, so after savetochunk getCursor() is the header
    // plus the record in words.
    counter.setCounting(true);
    counter.setCursor(kQxChunkHeaderWords);
    envelope.savetochunk(counter);
    const uint32_t total = counter.getCursor();
    QxChunk chunk;
    chunk.adoptBuffer(QxChunk::allocateWords(total), total);
    chunk.setCounting(false);
    chunk.setCursor(kQxChunkHeaderWords);
    envelope.savetochunk(chunk);
    uint32_t* words = chunk.getBuffer();
    if (!words || chunk.hasOverrun()) return false;
    const float zero = 0.f;
    // Header: total words, preset version, two zero floats, then the plain magic.
    words[0] = total;
    words[1] = static_cast<uint32_t>(QxLIB::getPresetVersion());
    std::memcpy(&words[2], &zero, 4);
    std::memcpy(&words[3], &zero, 4);
    words[4] = kQxMagicPlain;
    QxFileio io;
    return io.writetopath(path, words, size_t(total) * 4);
}

bool qxLoadEnvelopeFile(QxFlexEnvelope& envelope, const char* path, bool silent) {
    QxChunk chunk;
    if (!path || !chunk.LoadFromFile(path, silent)) return false;
    if (qxIsCompressedChunkMagic(chunk.getMagic()) && !chunk.decompress()) return false;
    chunk.setCursor(kQxChunkHeaderWords);
    // Cleared here so that only reads made by the envelope can make the final overrun check fail.
    chunk.clearOverrun();
    return envelope.loadfromchunk(chunk) == kQxReadOk && !chunk.hasOverrun();
}
