/*
 * Keeps the preset records in a growable array and indexes them by tag text and by author, each
 * index entry listing the presets that carry it. Records are added first with addPreset, then
 * buildTagLists walks them once to fill both indexes. presetsOfSelectedTags intersects the lists
 * of the chosen tags with resultInBoth, which relies on those lists being ascending. The free
 * comparators read records through the global storage pointers, so those pointers must be set
 * before a sort.
 */
#include "QxPresetStorage.h"

#include "QxString.h"

#include <algorithm>
#include <cstring>
#include <limits>

QxPresetStorage* g__storage = nullptr;
QxPresetStorage* g_presetStorage = nullptr;

namespace {

// Linear, in list order, over the first count entries.
QxTagEntry* findEntry(std::vector<QxTagEntry>& list, uint32_t count, const char* name) {
    // Both the count and the vector size bound the scan, since authorList holds spare default
    // entries past numAuthors.
    const size_t n = std::min<size_t>(count, list.size());
    for (size_t i = 0; i < n; ++i)
        if (list[i].name == name) return &list[i];
    return nullptr;
}

} // namespace

void QxPresetStorage::alloc() {
    // The first growth gives 128 records. After that the capacity doubles (128 to 256), and near
    // the top of the 32-bit range it clamps to the maximum instead of wrapping.
    uint32_t capacity = kQxPresetListFirstCapacity;
    if (maxPresets > 0)
        capacity = maxPresets <= std::numeric_limits<uint32_t>::max() / 2
                       ? maxPresets * 2
                       : std::numeric_limits<uint32_t>::max();
    std::vector<QxPresetDescription> grown(capacity);
    // Only the records in use are carried over; the rest of the new array stays default-built.
    const uint32_t keep = std::min<uint32_t>(numPresets, static_cast<uint32_t>(presetList.size()));
    std::copy_n(presetList.begin(), keep, grown.begin());
    presetList.swap(grown);
    maxPresets = capacity;
}

void QxPresetStorage::addPreset(QxPresetDescription* description) {
    if (!description) return;
    // Once the capacity has clamped at the 32-bit maximum, alloc adds no room, so the second check
    // drops the record.
    if (numPresets >= maxPresets) alloc();
    if (numPresets >= maxPresets) return; // the index space is full
    // The caller's record gets its array position as index before it is copied, so both copies
    // carry the number the tag lists use.
    description->index = numPresets;
    presetList[numPresets] = *description;
    ++numPresets;
}

void QxPresetStorage::allocMoreTaglist() {
    // Afterwards the vector holds exactly numTags entries, with the new default-built entry last.
    tagList.resize(numTags); // drops nothing: the tag list has no spare entries
    tagList.emplace_back();
    ++numTags;
}

void QxPresetStorage::allocMoreAuthorTaglist() {
    ++numAuthors;
    // The count is raised first. The vector grows only when the new count passes the capacity, and
    // then with 8 spare entries: from 0 authors, the first one makes 9 entries and maxAuthors 9.
    if (numAuthors <= maxAuthors) return;
    std::vector<QxTagEntry> grown(numAuthors + kQxAuthorListSpare);
    const size_t keep = std::min<size_t>(numAuthors - 1, authorList.size());
    std::copy_n(authorList.begin(), keep, grown.begin());
    authorList.swap(grown);
    maxAuthors = numAuthors + kQxAuthorListSpare;
}

bool QxPresetStorage::addTagToList(unsigned index, const char* tag, bool sort) {
    if (!tag) tag = "";
    // An index already in the entry is not added again. The sort flag restores ascending order
    // when the new index may be lower than the last one.
    if (QxTagEntry* entry = findEntry(tagList, numTags, tag)) {
        if (std::find(entry->presets.begin(), entry->presets.end(), index) != entry->presets.end())
            return false;
        entry->presets.push_back(index);
        if (sort) std::sort(entry->presets.begin(), entry->presets.end());
        return false;
    }
    allocMoreTaglist();
    // allocMoreTaglist put the fresh entry last, so it sits at numTags - 1.
    QxTagEntry& entry = tagList[numTags - 1];
    entry.name = tag;
    entry.presets = {index};
    entry.selected = false;
    return true;
}

bool QxPresetStorage::addTagToAuthorList(unsigned index, const char* author) {
    if (!author) author = "";
    // Unlike tags, an author entry takes the index without a duplicate check.
    if (QxTagEntry* entry = findEntry(authorList, numAuthors, author)) {
        entry->presets.push_back(index); // an author may list a preset twice
        return false;
    }
    allocMoreAuthorTaglist();
    // allocMoreAuthorTaglist already raised numAuthors, so the new entry is at numAuthors - 1,
    // inside the capacity.
    QxTagEntry& entry = authorList[numAuthors - 1];
    entry.name = author;
    entry.presets = {index};
    entry.selected = false;
    return true;
}

bool QxPresetStorage::removeTagPreset(const QxPresetDescription* description, const std::string& tag) {
    if (!description) return false;
    QxTagEntry* entry = findEntry(tagList, numTags, tag.c_str());
    if (!entry) return false;
    if (entry->presets.size() == 1) {
        tagList.erase(tagList.begin() + (entry - tagList.data()));
        --numTags;
        return true;
    }
    std::erase(entry->presets, description->index);
    return false;
}

bool QxPresetStorage::removeAuthorPreset(const QxPresetDescription* description) {
    if (!description) return false;
    QxTagEntry* entry = findEntry(authorList, numAuthors, description->author.c_str());
    if (!entry) return false;
    if (entry->presets.size() == 1) {
        // The in-use entries close up; the capacity stays.
        authorList.erase(authorList.begin() + (entry - authorList.data()));
        // Appending a default entry keeps the vector at maxAuthors entries after the erase.
        authorList.emplace_back();
        --numAuthors;
        return true;
    }
    std::erase(entry->presets, description->index);
    return false;
}

void QxPresetStorage::buildTagLists() {
    for (uint32_t i = 0; i < numPresets; ++i) {
        const QxPresetDescription& d = presetList[i];
        const std::string* t = d.tags;
        // Sorting is left off because presets are visited by rising index. Every appended index is
        // then the largest so far, and each list stays ascending.
        addTagToList(i, t[0].c_str(), false);
        if (t[1] != t[0]) addTagToList(i, t[1].c_str(), false);
        if (t[2] != t[0] && t[2] != t[1]) addTagToList(i, t[2].c_str(), false);
        if (t[3] != t[0] && t[3] != t[1] && t[3] != t[2]) addTagToList(i, t[3].c_str(), false);
        // Each preset reaches its author entry once here, so author lists built this way are
        // ascending as well.
        addTagToAuthorList(i, d.author.c_str());
    }
}

bool qxPresetTextLess(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    // memcmp compares unsigned bytes. When the common part is equal, the length decides, e.g.
    // "Bass" goes before "Bass 2"; an empty text skips the compare.
    const int order = n ? std::memcmp(a.data(), b.data(), n) : 0;
    return order != 0 ? order < 0 : a.size() < b.size();
}

bool sortAlphaUp_(unsigned a, unsigned b) {
    const QxPresetDescription* first = g__storage ? g__storage->getPreset(a) : nullptr;
    const QxPresetDescription* second = g__storage ? g__storage->getPreset(b) : nullptr;
    // Indices without a record sort last, by number, so that the order stays strict.
    if (!first || !second) return first ? true : (second ? false : a < b);
    return qxPresetTextLess(first->name, second->name);
}

bool alphasortupper(const std::string& a, const std::string& b) {
    // Texts longer than the case buffers are compared over their first 511 characters.
    const char* upperA = qx_toupper(a.c_str());
    const char* upperB = qx_toupper2(b.c_str());
    return std::strcmp(upperA, upperB) > 0;
}

int QxPresetStorage::presetsOfSelectedTags(std::vector<uint32_t>& out) {
    out.clear();
    int chosen = 0;
    for (uint32_t i = 0; i < numTags && i < tagList.size(); ++i) {
        QxTagEntry& tag = tagList[i];
        if (!tag.selected) continue;
        // A selected tag with no presets is deselected here rather than emptying the whole result.
        if (tag.presets.empty()) {
            tag.selected = false;
            continue;
        }
        // Example: selected A {1,3,5} and B {3,4,5}. The first tag copies {1,3,5}, and the second
        // leaves {3,5}.
        if (chosen++ == 0) {
            out = tag.presets;
        } else {
            std::vector<uint32_t> both;
            // both starts empty because resultInBoth only appends.
            resultInBoth(out, tag.presets, both);
            out.swap(both);
        }
    }
    return chosen;
}

void resultInBoth(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                  std::vector<uint32_t>& out) {
    // Walks both lists once, stepping past the smaller value. On a match both sides advance, so a
    // value repeated in only one list appears once: {3,3} and {3} give {3}.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i] < b[j]) {
            ++i;
        } else if (b[j] < a[i]) {
            ++j;
        } else {
            out.push_back(a[i]);
            ++i;
            ++j;
        }
    }
}
