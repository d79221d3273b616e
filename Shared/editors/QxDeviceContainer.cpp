#include "QxDeviceContainer.h"

// The calls are not virtual here: a subclass is already gone when these destructors run.
QxMidiInDeviceContainer::~QxMidiInDeviceContainer() {
    for (uint32_t i = 0; i < numVirtualDevices; ++i) QxMidiInDeviceContainer::close(i);
}

QxMidiOutDeviceContainer::~QxMidiOutDeviceContainer() {
    for (uint32_t i = 0; i < numVirtualDevices; ++i) QxMidiOutDeviceContainer::close(i);
}
