/*
 * Keeps one instance's registered packets in registration order, each an identifier, a data port,
 * an optional handler and a dirty flag. Register adds or replaces an entry and marks it dirty, and
 * SetDirty marks every entry with an identifier. Dispatch generates each dirty packet, through its
 * handler or from the parameter with the packet's identifier, and posts it to the controller.
 * Without Initialize, nothing is posted and single-value generation fails.
 */
#include "AAX_CPacketDispatcher.h"

#include "AAX_CParameterManager.h"

void AAX_CPacketDispatcher::Initialize(AAX_IController* c, AAX_CParameterManager* p) {
    controller = c;
    parameters = p;
}

AAX_Result AAX_CPacketDispatcher::RegisterPacket(AAX_CParamID id, AAX_CFieldIndex port) {
    return Register(id, port, nullptr);
}

AAX_Result AAX_CPacketDispatcher::Register(AAX_CParamID id, AAX_CFieldIndex port,
                                           std::unique_ptr<AAX_IPacketHandler> handler) {
    if (!id) return AAX_ERROR_NULL_ARGUMENT;
    for (Entry& e : entries) {
        // Matching needs both identifier and port, so one identifier may feed several ports;
        // SetDirty marks all of them.
        if (e.id == id && e.port == port) {
            e.handler = std::move(handler);
            e.dirty = true;
            return AAX_SUCCESS;
        }
    }
    entries.push_back(Entry{id, port, std::move(handler), true});
    return AAX_SUCCESS;
}

void AAX_CPacketDispatcher::SetDirty(AAX_CParamID id, bool dirty) {
    if (!id) return;
    for (Entry& e : entries)
        if (e.id == id) e.dirty = dirty;
}

AAX_Result AAX_CPacketDispatcher::GenerateSingleValue(AAX_CPacket& packet) const {
    AAX_IParameter* parameter = parameters ? parameters->GetParameterByID(packet.GetID()) : nullptr;
    if (!parameter) return AAX_ERROR_INVALID_PARAMETER_ID;
    unsigned char payload[AAX_CPacket::kCapacity];
    const uint32_t bytes = parameter->GetPacketValue(payload, sizeof payload);
    if (bytes == 0) return AAX_ERROR_INVALID_ARGUMENT;
    packet.SetSize(bytes);
    std::memcpy(packet.GetPtr<unsigned char>(), payload, bytes);
    return AAX_SUCCESS;
}

AAX_Result AAX_CPacketDispatcher::Dispatch() {
    AAX_Result result = AAX_SUCCESS;
    for (Entry& e : entries) {
        if (!e.dirty) continue;
        AAX_CPacket packet(e.id.c_str(), e.port);
        const AAX_Result generated =
            e.handler ? e.handler->GeneratePacket(packet) : GenerateSingleValue(packet);
        if (generated != AAX_SUCCESS) {
            result = generated;
            continue; // stays dirty; the next dispatch tries again
        }
        // Cleared before posting, so a failed PostPacket is reported but not retried.
        e.dirty = false;
        if (controller) {
            const AAX_Result posted = controller->PostPacket(e.port, packet.GetData(), packet.GetSize());
            if (posted != AAX_SUCCESS) result = posted;
        }
    }
    return result;
}
