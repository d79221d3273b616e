#pragma once
#include <cstdint>
#include <vector>

#include "QxCommandBase.h"

// The whole plug-in state (compressed state chunk without the settings block) with the program
// number, taken before a program change or a preset load. The state after is taken at the first
// undo and kept, so a redo needs no second capture.
class QxCommandRememberChunk : public QxCommandBase {
public:
    // editor thread
    explicit QxCommandRememberChunk(QxUniClient* client);
    void undo(QxUniClient* client) override;
    void redo(QxUniClient* client) override;
    bool needReInit() override { return true; }
    const char* getName() const override { return "Full Chunk"; }
    int getByteSize() override { return 2032; }

    int32_t programBefore = 0;
    int32_t programAfter = 0;
    std::vector<uint32_t> wordsBefore;
    std::vector<uint32_t> wordsAfter; // empty until the first undo

private:
    static bool loadWords(QxUniClient* client, std::vector<uint32_t>& words, int32_t program);
};
