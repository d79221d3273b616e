#pragma once
// The editor's skin bitmaps: loaded from the bundle's resources by file name when the first
// editor opens, shared by every open editor of every instance in the process, and deleted when
// the last one closes. Main thread only.
#include "CBitmap.h"

#include <cstdint>

class QxBitmapFactory {
public:
    static constexpr int kFirstId = 1000;
    static constexpr int kNumBitmaps = 135;
    static constexpr int kLastId = kFirstId + kNumBitmaps - 1;

    // main thread; the first reference loads every bitmap in id order
    static void addRef();
    // main thread; the last reference deletes every bitmap; without a reference it does nothing
    static void release();

    // main thread; the bitmap with that id, null outside kFirstId..kLastId or while unloaded
    static VSTGUI::CBitmap* get(int id);
    // main thread; the bitmap of a skin file name, null for another name or while unloaded
    static VSTGUI::CBitmap* get(const char* fileName);
    // the file name of an id, null outside kFirstId..kLastId
    static const char* fileName(int id);
    // the id of a skin file name, -1 for another name (or null)
    static int idOf(const char* fileName);

    // editors holding the bitmaps
    static int32_t references;
    // entry i holds the bitmap with id kFirstId + i; the frame keeps a pointer to this table
    static VSTGUI::CBitmap* bitmaps[kNumBitmaps];
};
