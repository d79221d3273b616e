#pragma once
// The process-wide table that leads a plug-in object's effect record back to its parameters object
// (the plug-in's host callback carries only the record).
//
// Readers (any thread, the audio thread included) take no lock: the table is an immutable snapshot
// behind an atomic pointer. Writers (main thread) publish a new snapshot and free the old one only
// after every reader that could still hold it has left (two reader counts, one per epoch; a writer
// flips the epoch and waits for the old count to drain).
#include "AEffect.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class QxAAXWrapperParameters;

class QxAAXInstanceTable {
public:
    struct Snapshot {
        int32_t instancecounter2 = 0;
        std::vector<QxAAXWrapperParameters*> classlist2; // entry i belongs to identlist2[i]
        std::vector<AEffect*> identlist2;
    };

    // A read-side section: the snapshot it saw stays valid until it ends. Short-lived, one thread.
    class Reader {
    public:
        explicit Reader(const QxAAXInstanceTable& table);
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        // The parameters object of the record, or null when the record is not in the table.
        QxAAXWrapperParameters* find(const AEffect* effect) const;
        int32_t count() const { return snapshot ? snapshot->instancecounter2 : 0; }
        const Snapshot* get() const { return snapshot; }

    private:
        const QxAAXInstanceTable& table;
        uint32_t epoch;
        const Snapshot* snapshot;
    };

    QxAAXInstanceTable() = default;
    ~QxAAXInstanceTable();
    QxAAXInstanceTable(const QxAAXInstanceTable&) = delete;
    QxAAXInstanceTable& operator=(const QxAAXInstanceTable&) = delete;

    // The bundle's table.
    static QxAAXInstanceTable& shared();

    // main thread; appends the pair
    void add(QxAAXWrapperParameters* parameters, AEffect* effect);
    // main thread; removes the object's pair keeping the order of the others; false when absent
    bool remove(const QxAAXWrapperParameters* parameters);
    // any thread
    int32_t count() const { return Reader(*this).count(); }

private:
    // Puts `next` in place and frees the old snapshot once no reader can hold it.
    void publish(Snapshot* next);

    std::mutex writerMutex; // writers only; readers never take it
    std::atomic<Snapshot*> current{nullptr};
    std::atomic<uint32_t> epoch{0};
    mutable std::atomic<int32_t> readers[2] = {0, 0};
    std::vector<Snapshot*> retired; // freed with the table (a writer inside a read section)
};
