#pragma once
// What a drag carries: file paths or a text, as the drag pasteboard offered them.
#include "VSTGUITypes.h"

#include <string>
#include <vector>

namespace VSTGUI {

class CDragContainer : public CBaseObject {
public:
    enum CDragType { kFile = 0, kText, kUnicodeText, kUnknown = -1, kError = -2 };

    CDragContainer(CDragType type, std::vector<std::string> items);

    long getCount() const { return static_cast<long>(items.size()); }
    // The first or next item (a zero-terminated path or text) with its size and type; null at the
    // end.
    void* first(long& size, long& type);
    void* next(long& size, long& type);
    long getType(long index) const;

    // Set by the view under the mouse when it would take the drop.
    void setDropAllowed(bool allowed) { dropAllowed = allowed; }
    bool isDropAllowed() const { return dropAllowed; }

private:
    CDragType type;
    std::vector<std::string> items;
    size_t iterator = 0;
    bool dropAllowed = false;
};

} // namespace VSTGUI
