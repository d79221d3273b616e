/*
 * Hands out dragged items, all of one type, through a cursor that first() resets.
 */
#include "CDragContainer.h"

namespace VSTGUI {

CDragContainer::CDragContainer(CDragType type, std::vector<std::string> items)
    : type(type), items(std::move(items)) {}

void* CDragContainer::first(long& size, long& itemType) {
    iterator = 0;
    return next(size, itemType);
}

void* CDragContainer::next(long& size, long& itemType) {
    if (iterator >= items.size()) {
        size = 0;
        itemType = kError;
        return nullptr;
    }
    // Returns a pointer into the container's own string, valid while the container and its items
    // last.
    std::string& item = items[iterator++];
    size = static_cast<long>(item.size());
    itemType = type;
    return item.data();
}

long CDragContainer::getType(long index) const {
    return index >= 0 && index < getCount() ? type : kError;
}

} // namespace VSTGUI
