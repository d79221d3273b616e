#pragma once
// The 128 program-change slots of the preset library. Each slot is free or holds a whole preset
// file's words with a display name, so that a program change recalls the preset without its file.
// The list saves itself as a program list file (a plain stream chunk, extension "qxmp").
// Main thread only.
#include "QxChunk.h"

#include <cstdint>
#include <string>

constexpr int kQxMidiPrgSlots = 128;
// First word of a list record; older lists have no name and start with slot 0.
constexpr int kQxMidiPrgListFormat = 1010101;
constexpr const char* kQxMidiPrgListExtension = "qxmp";
constexpr const char* kQxMidiPrgListTypeName = "MIDI Program List";

struct QxMidiPrgSlot {
    std::string name = "empty";
    // The preset's words; a free slot's chunk has no buffer, size 0, cursor 0, counting mode on.
    QxChunk program;
};

class QxMidiPrgList : public QxChunkableClass {
public:
    QxMidiPrgList() = default;
    ~QxMidiPrgList() override = default;

    // Returns 1 after taking the list; 0, with every slot and the name unchanged, when the record
    // is cut short or a slot's word count does not fit the data.
    int read(QxChunk& chunk, bool skip) override;
    void write(QxChunk& chunk) override;

    // Reads a program list file; 1 when it was taken, 0 for a missing, foreign or damaged file
    // (the list then stays as it was). The list is named after the file.
    virtual int read(const char* path);
    // Writes a program list file; false when it can't be created or a write fails. The list is
    // named after the file once it has been opened.
    virtual bool write(const char* path);

    // Loads the preset file at path into slot n (0 to 127), named after the file without folder
    // and extension. A file that can't be loaded leaves the slot free.
    void addChunk(const char* path, int n);
    bool hasPrg(int n) const;
    // Frees slot n; false when n is not a slot number.
    bool clearEntry(int n);
    // Exchanges the programs and names of two slots; a slot that receives nothing ends free.
    void move(int from, int to);

    // "contentpath" + "Midi Prg List/".
    static std::string getMidiProgramListsFolder();

    // The words a slot hands out: its word count, bounded by the words really held.
    static uint32_t programWordCount(const QxChunk& program);

    QxMidiPrgSlot slots[kQxMidiPrgSlots];
    std::string listName;

private:
    static bool validSlot(int n) { return n >= 0 && n < kQxMidiPrgSlots; }
    static void resetSlot(QxMidiPrgSlot& slot);
};
