/*
 * Implements undo commands that each hold a value from before an edit and put it back on undo.
 * Most constructors store the current value as both old and new, and the edit then happens outside
 * the command. Undo first reads the edited value into the new slot and then writes the old one
 * back, and redo writes the new one. canBeIgnored compares the live value with the old one, so a
 * gesture that changed nothing can be dropped. The tempo, effect order and MIDI assignment
 * commands write under QxUniClient::EditGuard, and the MIDI assignments also take the client's
 * midiMapLock for the swap.
 */
#include "T2ValueCommands.h"

#include <cmath>
#include <cstring>
#include <sched.h>

#include "QxUniClient.h"
#include "T2Engine.h"
#include "T2GuiHelper.h"
#include "T2StateBody.h"

namespace {

// Prefers the client that the engine's sysInfo holds; the argument is used only when the engine,
// its sysInfo or that client is null.
QxUniClient* clientOf(const T2Engine* engine, QxUniClient* fallback = nullptr) {
    if (engine && engine->sysInfo && engine->sysInfo->client) return engine->sysInfo->client;
    return fallback;
}

} // namespace

// ---- host parameters ----

QxCommandParameter::QxCommandParameter(T2Engine* e, int32_t i) : index(i), engine(e) {
    // Without a client the old value stays 0, and canBeIgnored then reports true because it cannot
    // read the parameter.
    if (QxUniClient* c = clientOf(engine)) oldValue = c->getParameter(index);
}

bool QxCommandParameter::canBeIgnored() {
    QxUniClient* c = clientOf(engine);
    return !c || c->getParameter(index) == oldValue;
}

void QxCommandParameter::undo(QxUniClient* client) {
    // Falls back to the client that the manager passes in when the engine has none.
    QxUniClient* c = clientOf(engine, client);
    if (!c) return;
    // The live value is read before the old one is written, so redo replays whatever the gesture
    // left rather than a value fixed at construction.
    newValue = c->getParameter(index);
    c->setParameter(index, oldValue);
}

void QxCommandParameter::redo(QxUniClient* client) {
    if (QxUniClient* c = clientOf(engine, client)) c->setParameter(index, newValue);
}

void QxCommandParameterRemote::undo(QxUniClient* client) {
    // newValue is refreshed only when a pointer was set; otherwise redo writes whatever newValue
    // already held.
    if (value) newValue = *value;
    if (client) client->setParameter(index, oldValue);
}

void QxCommandParameterRemote::redo(QxUniClient* client) {
    if (client) client->setParameter(index, newValue);
}

// ---- values behind pointers ----

QxCommandRemoteFloat::QxCommandRemoteFloat(float* a) : address(a) {
    // Both fields start equal, so a redo before any undo writes the same value back.
    if (address) oldValue = newValue = *address;
}

bool QxCommandRemoteFloat::canBeIgnored() {
    return !address || *address == oldValue;
}

void QxCommandRemoteFloat::undo(QxUniClient*) {
    if (!address) return;
    newValue = *address;
    *address = oldValue;
}

void QxCommandRemoteFloat::redo(QxUniClient*) {
    if (address) *address = newValue;
}

QxCommandRemoteInt::QxCommandRemoteInt(int32_t* a) : address(a) {
    if (address) oldValue = newValue = *address;
}

bool QxCommandRemoteInt::canBeIgnored() {
    return !address || *address == oldValue;
}

void QxCommandRemoteInt::undo(QxUniClient*) {
    if (!address) return;
    newValue = *address;
    *address = oldValue;
}

void QxCommandRemoteInt::redo(QxUniClient*) {
    if (address) *address = newValue;
}

void QxCommandRemoteFloatCollection::addValue(float* value) {
    if (value) addresses.push_back(value);
}

void QxCommandRemoteFloatCollection::finishAddValue() {
    // A second call returns early, so the old values are those from the first call. Addresses
    // added after that make the sizes differ, and the command then does nothing.
    if (!oldValues.empty()) return;
    oldValues.reserve(addresses.size());
    for (float* a : addresses) oldValues.push_back(*a);
}

bool QxCommandRemoteFloatCollection::canBeIgnored() {
    if (addresses.empty()) return true;
    // without recorded values there is nothing to restore either
    if (oldValues.size() != addresses.size()) return true;
    for (size_t i = 0; i < addresses.size(); ++i)
        if (*addresses[i] != oldValues[i]) return false;
    return true;
}

void QxCommandRemoteFloatCollection::undo(QxUniClient*) {
    if (oldValues.size() != addresses.size()) return;
    // Only the first undo records the edited values; later undo and redo cycles reuse them.
    if (newValues.empty()) {
        newValues.reserve(addresses.size());
        for (float* a : addresses) newValues.push_back(*a);
    }
    for (size_t i = 0; i < addresses.size(); ++i) *addresses[i] = oldValues[i];
}

void QxCommandRemoteFloatCollection::redo(QxUniClient*) {
    // Nothing is written before an undo has recorded newValues.
    if (newValues.size() != addresses.size()) return;
    for (size_t i = 0; i < addresses.size(); ++i) *addresses[i] = newValues[i];
}

// ---- step rate ----

float QxCommandTempoChange::normalise(float index) {
    // NaN and infinities map to index 0.
    if (!std::isfinite(index)) return 0.0f;
    const float whole = std::trunc(index);
    // Index k becomes k/11 + 1/22, the middle of its eleventh. For example, 3 gives 3.5/11, about
    // 0.318.
    return whole != 0.0f ? whole * (1.0f / 11.0f) + 1.0f / 22.0f : 0.0f;
}

int32_t QxCommandTempoChange::denormalise(float value) {
    // Scaling by 10 and rounding recovers the index: 0.318 * 10 + 0.5 = 3.68, which truncates to
    // 3. An index of 0 gives 0.5, which truncates to 0.
    const float i = std::trunc(value * 10.0f + 0.5f);
    // only table indices are written, whatever the recorded value
    if (!(i > 0.0f)) return 0;
    return i < static_cast<float>(kT2NumStepRates - 1) ? static_cast<int32_t>(i) : kT2NumStepRates - 1;
}

QxCommandTempoChange::QxCommandTempoChange(T2GuiHelper* g) : gui(g) {
    T2Engine* e = gui ? gui->engine : nullptr;
    if (!e) return;
    // The pattern is fixed here, so undo and redo change this pattern's rate even when another
    // pattern plays later.
    pattern = e->playingPattern();
    oldValue = newValue = normalise(e->stepRate[pattern]);
}

void QxCommandTempoChange::apply(float value) {
    T2Engine* e = gui ? gui->engine : nullptr;
    // A pattern outside 0..kT2NumPatterns-1 writes nothing.
    if (!e || pattern < 0 || pattern >= kT2NumPatterns) return;
    const QxUniClient::EditGuard guard(gui->plugin);
    e->setStepRate(pattern, denormalise(value));
}

void QxCommandTempoChange::undo(QxUniClient*) {
    T2Engine* e = gui ? gui->engine : nullptr;
    if (!e || pattern < 0 || pattern >= kT2NumPatterns) return;
    newValue = normalise(e->stepRate[pattern]);
    apply(oldValue);
}

void QxCommandTempoChange::redo(QxUniClient*) {
    apply(newValue);
}

// ---- loop range ----

QxCommandLoopSetting::QxCommandLoopSetting(T2Engine* e) : engine(e) {
    if (!engine) return;
    // The range is read for the pattern playing now. Undo and redo look the pattern up again, so
    // they act on whichever pattern plays at that time.
    const int32_t p = engine->playingPattern();
    oldStart = newStart = engine->loopStart[p];
    oldEnd = newEnd = engine->loopEnd[p];
}

bool QxCommandLoopSetting::canBeIgnored() {
    if (!engine) return true;
    const int32_t p = engine->playingPattern();
    return engine->loopStart[p] == oldStart && engine->loopEnd[p] == oldEnd;
}

void QxCommandLoopSetting::undo(QxUniClient*) {
    if (!engine) return;
    const int32_t p = engine->playingPattern();
    newStart = engine->loopStart[p];
    newEnd = engine->loopEnd[p];
    engine->loopStart[p] = oldStart;
    engine->loopEnd[p] = oldEnd;
}

void QxCommandLoopSetting::redo(QxUniClient*) {
    if (!engine) return;
    const int32_t p = engine->playingPattern();
    engine->loopStart[p] = newStart;
    engine->loopEnd[p] = newEnd;
}

// ---- effect order ----

QxCommandFXOrder::QxCommandFXOrder(T2Engine* e) : engine(e) {
    static_assert(sizeof(oldOrder) == sizeof(T2Engine::fxOrder));
    if (engine) {
        // Both arrays start as the current order, so a redo before any undo sets the same order
        // again.
        std::memcpy(oldOrder, engine->fxOrder, sizeof(oldOrder));
        std::memcpy(newOrder, engine->fxOrder, sizeof(newOrder));
    }
}

void QxCommandFXOrder::apply(QxUniClient* client, const int32_t* order) {
    // The guard uses the engine's client, or the manager's client when the engine has none. engine
    // is dereferenced unchecked; undo and redo test it before calling.
    const QxUniClient::EditGuard guard(clientOf(engine, client));
    engine->setFxOrder(order);
}

void QxCommandFXOrder::undo(QxUniClient* client) {
    if (!engine) return;
    std::memcpy(newOrder, engine->fxOrder, sizeof(newOrder));
    apply(client, oldOrder);
}

void QxCommandFXOrder::redo(QxUniClient* client) {
    if (engine) apply(client, newOrder);
}

// ---- controller assignments ----

QxCommandMidiAssignments::QxCommandMidiAssignments(T2GuiHelper* g) : gui(g) {
    // plugin(nullptr) takes the GUI's plug-in object; without one the recorded list is empty.
    before = capture(plugin(nullptr));
}

QxUniClient* QxCommandMidiAssignments::plugin(QxUniClient* client) const {
    if (gui && gui->plugin) return gui->plugin;
    return client;
}

QxCommandMidiAssignments::Assignments QxCommandMidiAssignments::capture(const QxUniClient* c) {
    Assignments list;
    if (!c) return list;
    // Pairs come out ordered by controller and then by list position, so two captures compare
    // equal only when every list matches element by element.
    for (int32_t cc = 0; cc < kT2NumControllers; ++cc)
        for (const T2RemoteConnection& connection : c->midiRemotes[cc]) list.emplace_back(cc, connection);
    return list;
}

void QxCommandMidiAssignments::replace(QxUniClient* c, const Assignments& assignments) {
    if (!c) return;
    // the new lists are built aside, so the audio side is held off only for the swap
    std::vector<T2RemoteConnection> lists[kT2NumControllers];
    for (const auto& [cc, connection] : assignments)
        if (cc >= 0 && cc < kT2NumControllers) lists[cc].push_back(connection);
    // Each list gets kT2LearnReserve spare slots beyond its entries before the lock is taken.
    for (auto& l : lists) l.reserve(l.size() + kT2LearnReserve);
    QxUniClient::EditGuard guard(*c);
    while (c->midiMapLock.exchange(1) != 0) sched_yield();
    // Swapping moves only the buffers. The old lists end up in lists and are freed when the
    // function returns, after the lock is released.
    for (int32_t cc = 0; cc < kT2NumControllers; ++cc) c->midiRemotes[cc].swap(lists[cc]);
    c->midiMapLock.exchange(0);
}

bool QxCommandMidiAssignments::canBeIgnored() {
    return capture(plugin(nullptr)) == before;
}

void QxCommandMidiAssignments::undo(QxUniClient* client) {
    QxUniClient* c = plugin(client);
    if (!c) return;
    // Only the first undo captures the edited assignments, so every later redo restores that same
    // state.
    if (!hasAfter) {
        after = capture(c);
        hasAfter = true;
    }
    replace(c, before);
}

void QxCommandMidiAssignments::redo(QxUniClient* client) {
    // Redo does nothing until an undo has captured after.
    if (hasAfter) replace(plugin(client), after);
}
