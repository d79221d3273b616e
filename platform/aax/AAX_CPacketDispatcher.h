#pragma once
// Packets carry data from an instance's parameters object (main thread) to the data-in ports of its
// algorithm contexts (audio thread). A registered packet is generated when it is dirty: at its
// registration and after each update of the parameter with its identifier; the host's
// GenerateCoefficients call dispatches the dirty ones through the controller.
#include "AAX.h"
#include "AAX_IController.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

class AAX_CParameterManager;

// One packet's payload; handlers set its size and fill it.
class AAX_CPacket {
public:
    static constexpr uint32_t kCapacity = 64;

    AAX_CPacket(AAX_CParamID id, AAX_CFieldIndex port) : id(id), port(port) {}
    AAX_CParamID GetID() const { return id; }
    AAX_CFieldIndex GetPort() const { return port; }
    uint32_t GetSize() const { return size; }
    // Sizes above kCapacity are cut to it.
    void SetSize(uint32_t bytes) { size = bytes <= kCapacity ? bytes : kCapacity; }
    template <typename T> T* GetPtr() {
        static_assert(sizeof(T) <= kCapacity, "packet payload too large");
        if (size < sizeof(T)) size = sizeof(T);
        return reinterpret_cast<T*>(data);
    }
    const void* GetData() const { return data; }

private:
    AAX_CParamID id;
    AAX_CFieldIndex port;
    uint32_t size = 0;
    alignas(8) unsigned char data[kCapacity] = {};
};

class AAX_IPacketHandler {
public:
    virtual ~AAX_IPacketHandler() = default;
    // main thread
    virtual AAX_Result GeneratePacket(AAX_CPacket& packet) = 0;
};

// Calls a member function of an object: AAX_Result (T::*)(AAX_CPacket&).
template <class T> class AAX_CPacketHandler : public AAX_IPacketHandler {
public:
    using Handler = AAX_Result (T::*)(AAX_CPacket&);
    AAX_CPacketHandler(T* object, Handler handler) : object(object), handler(handler) {}
    AAX_Result GeneratePacket(AAX_CPacket& packet) override { return (object->*handler)(packet); }

private:
    T* object;
    Handler handler;
};

class AAX_CPacketDispatcher {
public:
    AAX_CPacketDispatcher() = default;
    AAX_CPacketDispatcher(const AAX_CPacketDispatcher&) = delete;
    AAX_CPacketDispatcher& operator=(const AAX_CPacketDispatcher&) = delete;

    // main thread
    void Initialize(AAX_IController* controller, AAX_CParameterManager* parameters);
    // The single-value generator: the parameter's current value in its own type, a bool as a 4-byte
    // int, anything else as a 4-byte float. Registering an identifier again replaces the old entry.
    AAX_Result RegisterPacket(AAX_CParamID id, AAX_CFieldIndex port);
    template <class T>
    AAX_Result RegisterPacket(AAX_CParamID id, AAX_CFieldIndex port, T* object,
                              AAX_Result (T::*handler)(AAX_CPacket&)) {
        return Register(id, port, std::make_unique<AAX_CPacketHandler<T>>(object, handler));
    }
    void SetDirty(AAX_CParamID id, bool dirty = true);
    // Generates and posts every dirty packet, in registration order.
    AAX_Result Dispatch();

    int32_t NumPackets() const { return int32_t(entries.size()); }

private:
    struct Entry {
        std::string id;
        AAX_CFieldIndex port;
        std::unique_ptr<AAX_IPacketHandler> handler; // null: single-value generator
        bool dirty;
    };
    AAX_Result Register(AAX_CParamID id, AAX_CFieldIndex port, std::unique_ptr<AAX_IPacketHandler> handler);
    AAX_Result GenerateSingleValue(AAX_CPacket& packet) const;

    AAX_IController* controller = nullptr;
    AAX_CParameterManager* parameters = nullptr;
    std::vector<Entry> entries;
};
