// Entry points whose bodies belong to the state chunk, preset files, MIDI input and the
// randomiser. Until those land they fail cleanly: nothing is loaded, written or applied.
#include "QxUniClient.h"

void QxUniClient::saveToChunk(QxChunk&, bool, bool) {}

void QxUniClient::save(QxChunk& chunk, bool withSettings, bool compressed) {
    chunk.setTempo(static_cast<float>(sysInfo.bpm));
    chunk.setSampleRate(sysInfo.sampleRate);
    chunk.setCounting(true);
    chunk.setCursor(0);
    saveToChunk(chunk, withSettings, compressed);
    chunk.setCounting(false);
    const uint32_t count = chunk.getCursor();
    chunk.adoptBuffer(QxChunk::allocateWords(count), count);
    chunk.setCursor(0);
    saveToChunk(chunk, withSettings, compressed);
}

bool QxUniClient::load(QxChunk&, bool, bool, bool) {
    return false;
}

bool QxUniClient::load(const char*, bool) {
    return false;
}

VstInt32 QxUniClient::processEvents(VstEvents*) {
    return 1;
}

void QxUniClient::processEvent(QxEvent*) {}

void QxUniClient::runRandomizer(int32_t) {}

void __chunk2chunk(const char*, QxUniClient*) {}
