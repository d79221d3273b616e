#include "QxCommandRememberChunk.h"

#include "QxDynamicWriteChunk.h"
#include "QxUniClient.h"

namespace {

std::vector<uint32_t> copyWords(const QxDynamicWriteChunk& chunk) {
    const uint32_t* words = chunk.data();
    const uint32_t n = chunk.wordCount();
    return words ? std::vector<uint32_t>(words, words + n) : std::vector<uint32_t>();
}

} // namespace

QxCommandRememberChunk::QxCommandRememberChunk(QxUniClient* client) {
    if (!client) return;
    QxDynamicWriteChunk chunk;
    client->saveToChunk(chunk, false, true);
    wordsBefore = copyWords(chunk);
    programBefore = client->getProgram();
}

bool QxCommandRememberChunk::loadWords(QxUniClient* client, std::vector<uint32_t>& words) {
    if (words.empty()) return false;
    // the chunk borrows the words; inflating gives it a buffer of its own, so they stay intact
    QxChunk chunk(words.data(), words.size() * sizeof(uint32_t));
    return client->load(chunk, false, false, false);
}

void QxCommandRememberChunk::undo(QxUniClient* client) {
    if (!client) return;
    if (wordsAfter.empty()) {
        QxDynamicWriteChunk chunk;
        client->save(chunk, false, true);
        wordsAfter = copyWords(chunk);
        programAfter = client->getProgram();
    }
    if (loadWords(client, wordsBefore)) client->setProgramVar(programBefore);
}

void QxCommandRememberChunk::redo(QxUniClient* client) {
    if (!client) return;
    if (loadWords(client, wordsAfter)) client->setProgramVar(programAfter);
}
