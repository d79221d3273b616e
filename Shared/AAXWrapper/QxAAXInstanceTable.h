#pragma once
// The process-wide table that leads a plug-in object's effect record back to its parameters object
// (the plug-in's host callback carries only the record).
//
// Readers (any thread, the audio thread included) take no lock: the table is an immutable snapshot
// that writers (main thread) replace whole, freeing the old one once no reader can still hold it
// (QxEpochSnapshot).
#include "AEffect.h"
#include "QxEpochSnapshot.h"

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
        explicit Reader(const QxAAXInstanceTable& table) : snapshot(table.snapshots) {}
        // The parameters object of the record, or null when the record is not in the table.
        QxAAXWrapperParameters* find(const AEffect* effect) const;
        int32_t count() const { return get() ? get()->instancecounter2 : 0; }
        const Snapshot* get() const { return snapshot.get(); }

    private:
        QxEpochSnapshot<Snapshot>::Reader snapshot;
    };

    QxAAXInstanceTable() = default;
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
    std::mutex writerMutex; // writers only; readers never take it
    QxEpochSnapshot<Snapshot> snapshots;
};
