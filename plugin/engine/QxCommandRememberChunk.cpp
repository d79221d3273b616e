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

bool QxCommandRememberChunk::loadWords(QxUniClient* client, std::vector<uint32_t>& words, int32_t program) {
    if (words.empty()) return false;
    // the chunk borrows the words; inflating gives it a buffer of its own, so they stay intact
    QxChunk chunk(words.data(), words.size() * sizeof(uint32_t));
    // the program number goes in with the state, so that no save sees one without the other
    return client->load(chunk, false, false, false, QxUniClient::LoadOrigin{{}, -1, program});
}

void QxCommandRememberChunk::undo(QxUniClient* client) {
    if (!client) return;
    if (wordsAfter.empty()) {
        QxDynamicWriteChunk chunk;
        client->save(chunk, false, true);
        wordsAfter = copyWords(chunk);
        programAfter = client->getProgram();
    }
    loadWords(client, wordsBefore, programBefore);
}

void QxCommandRememberChunk::redo(QxUniClient* client) {
    if (!client) return;
    loadWords(client, wordsAfter, programAfter);
}
