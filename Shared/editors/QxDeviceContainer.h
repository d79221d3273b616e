#pragma once
// MIDI device lists kept for their interface only: the plug-in receives and sends MIDI through
// its host, so these containers report no devices, open nothing and send nothing.
#include <cstdint>
#include <string>

class QxDeviceContainerBase {
public:
    virtual ~QxDeviceContainerBase() = default;
};

class QxDeviceContainer : public QxDeviceContainerBase {
public:
    static constexpr int kMaxDevices = 16;

    ~QxDeviceContainer() override = default;
    virtual uint32_t getNumVirtualDevices() { return numVirtualDevices; }
    virtual int deviceOperation1() { return 0; }
    virtual void deviceOperation2() {}
    virtual bool deviceOperation3() { return true; }
    virtual void deviceOperation4() {}
    virtual void setNumVirtualDevice(unsigned int count) { numVirtualDevices = count; }
    virtual void close(unsigned int) {}
    virtual int restoreByRegistry() { return 0; }
    virtual void saveToRegistry() {}

    std::string deviceNames[kMaxDevices];
    uint32_t numVirtualDevices = 0;
};

class QxMidiInDeviceContainer : public QxDeviceContainer {
public:
    // Closes every virtual device that was counted.
    ~QxMidiInDeviceContainer() override;
    unsigned int getNumMidiInDevices() { return 0; }
    // The buffer is not written: there are no devices.
    void getMidiInDeviceName(unsigned int, char*) {}
    int open(unsigned int) { return 0; }
    int isVirtualOpen(unsigned int) { return 0; }
    void close(unsigned int) override {}
    int restoreByRegistry() override { return 0; }
    void saveToRegistry() override {}
};

class QxMidiOutDeviceContainer : public QxDeviceContainer {
public:
    ~QxMidiOutDeviceContainer() override;
    unsigned int getNumMidiOutDevices() { return 0; }
    void getMidiOutDeviceName(unsigned int, char*) {}
    int open(unsigned int) { return 0; }
    int isVirtualOpen(unsigned int) { return 0; }
    int send(char*, unsigned int) { return 0; }
    void sendMidiClock() {}
    void close(unsigned int) override {}
    int restoreByRegistry() override { return 0; }
    void saveToRegistry() override {}
};
