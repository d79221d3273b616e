/*
 * Keeps MIDI controller bindings: parameters register with a manager and sit in its per-controller
 * lists, processController sets every listed parameter from a controller message, and learning
 * binds a waiting parameter to the next controller that arrives. Editor changes to the lists run
 * inside underHandshake, which waits until the audio side has left its dispatch. Learning passes
 * the controller number from the audio side to the editor through the atomic learnedCC, and only
 * completeLearn on the editor thread changes a binding. The free functions give display names for
 * controller numbers.
 */
#include "QxMidiRemote.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

const char* const kControllerNames[QxMidiRemoteManager::kNumControllers] = {
    "Banksel",      "Modulation",   "Breath",       "#3",           "Foot",         "Portamento", "DataEntry",
    "Volume",       "Balance",      "#9",           "Pan",          "Expression",   "GenPurp1",   "GenPurp2",
    "GenPurp3",     "GenPurp4",     "#16",          "#17",          "#18",          "#19",        "#20",
    "#21",          "#22",          "#23",          "#24",          "#25",          "#26",        "#27",
    "#28",          "#29",          "#30",          "#31",          "BankSelLSB",   "Mod LSB",    "BreathLSB",
    "FootLSB",      "PortaLSB",     "DataEntLSB",   "VolumeLSB",    "BalanceLSB",   "#40",        "Pan LSB",
    "Expr LSB",     "#43",          "#44",          "#45",          "#46",          "#47",        "#48",
    "#49",          "#50",          "#51",          "#52",          "#53",          "#54",        "#55",
    "#56",          "#57",          "#58",          "#59",          "#60",          "#61",        "#62",
    "#63",          "Sustain",      "Porta On/Off", "Sostenuto",    "Soft pedal",   "Legato fs",  "Hold 2",
    "Sound var",    "Harmonique",   "Release time", "Attack time",  "Cut-off",      "#75",        "#76",
    "#77",          "#78",          "#79",          "GenPurp5",     "GenPurp6",     "GenPurp7",   "GenPurp8",
    "Porta ",       "#85",          "#86",          "#87",          "#88",          "#89",        "#90",
    "ExtFx1 Depth", "ExtFx2 Depth", "ExtFx3 Depth", "ExtFx4 Depth", "ExtFx5 Depth", "Data inc",   "Data dec",
    "Nrpn LSB",     "Nrpn MSB",     "Rpn LSB",      "Rpn MSB",      "#102",         "#103",       "#104",
    "#105",         "#106",         "#107",         "#108",         "#109",         "#110",       "#111",
    "#112",         "#113",         "#114",         "#115",         "#116",         "#117",       "#118",
    "#119",         "AllSound off", "Reset ",       "Local ",       "AllNotes off", "Omni ON",    "Omni OFF",
    "Mono ON",      "Poly ON",
};

// -1 and the negative virtual numbers fail this test, so list operations quietly skip them.
bool validController(int cc) {
    return cc >= 0 && cc < QxMidiRemoteManager::kNumControllers;
}

// Only the first match goes; a parameter listed twice keeps one entry.
void eraseFirst(std::vector<QxMidiRemotableParameter*>& list, const QxMidiRemotableParameter* parameter) {
    auto it = std::find(list.begin(), list.end(), parameter);
    if (it != list.end()) list.erase(it);
}

} // namespace

const char* getCCName(unsigned int cc) {
    return cc < QxMidiRemoteManager::kNumControllers ? kControllerNames[cc] : "undefined";
}

const char* getCCNameVirtual(int cc) {
    switch (cc) {
    case -3:
        return "Programmchange";
    case -2:
        return "Pitchbend";
    case -1:
        return "Aftertouch";
    default:
        return cc >= 0 ? getCCName(static_cast<unsigned int>(cc)) : "undefined";
    }
}

bool isCCBipolar(unsigned int cc) {
    return cc == 10;
}

// ---- parameter ----

QxMidiRemotableParameter::QxMidiRemotableParameter(QxMidiRemoteManager* m) : manager(m) {
    if (manager) manager->registerParameter(this);
}

QxMidiRemotableParameter::~QxMidiRemotableParameter() {
    if (manager) manager->unregisterParameter(this);
}

void QxMidiRemotableParameter::setQxMidiManager(QxMidiRemoteManager* newManager) {
    if (newManager == manager) return;
    // Unregistering drops the parameter from every list of the old manager, so no stale binding
    // stays there.
    if (manager) manager->unregisterParameter(this);
    manager = newManager;
    if (!manager) return;
    manager->registerParameter(this);
    // The binding reaches the new manager as a move from remoteCC to itself: the first-match erase
    // finds nothing, then one entry is appended.
    if (remoteCC != -1) manager->midiParameterAssignmentChanged(this, remoteCC, remoteCC);
}

void QxMidiRemotableParameter::setRemoteCC(int cc) {
    if (cc != -1 && !validController(cc)) return;
    // The manager is told before remoteCC changes, because it needs the old number to find the
    // entry it removes.
    if (manager) manager->midiParameterAssignmentChanged(this, remoteCC, cc);
    remoteCC = cc;
}

void QxMidiRemotableParameter::setLearn() {
    if (manager) manager->startLearn(this);
}

void QxMidiRemotableParameter::clear() {
    if (manager) manager->removeFromList(this, remoteCC);
    remoteCC = -1;
}

// ---- manager ----

template <class F> void QxMidiRemoteManager::underHandshake(F&& change) {
    // editRequest goes up before audioBusy is read, and processController raises audioBusy before
    // it rechecks editRequest, so when the wait ends the audio side has either left or will see
    // the request and skip.
    editRequest.store(true);
    while (audioBusy.load() && !skipWait.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Setting skipWait ends the wait at once, and the change then runs whatever audioBusy says.
    change();
    editRequest.store(false);
}

void QxMidiRemoteManager::registerParameter(QxMidiRemotableParameter* parameter) {
    // Null and already registered parameters are ignored, so registered holds each parameter once.
    if (parameter && !isRegistered(parameter)) registered.push_back(parameter);
}

void QxMidiRemoteManager::unregisterParameter(QxMidiRemotableParameter* parameter) {
    eraseFirst(registered, parameter);
    QxMidiRemotableParameter* expected = parameter;
    // Clears learnTarget only while it still points at this parameter; another parameter's pending
    // learn stays.
    learnTarget.compare_exchange_strong(expected, nullptr);
    underHandshake([&] {
        // Every occurrence goes here, unlike the first-match erase the other list changes use.
        for (auto& list : lists) list.erase(std::remove(list.begin(), list.end(), parameter), list.end());
    });
}

bool QxMidiRemoteManager::isRegistered(const QxMidiRemotableParameter* parameter) const {
    return std::find(registered.begin(), registered.end(), parameter) != registered.end();
}

void QxMidiRemoteManager::midiParameterAssignmentChanged(QxMidiRemotableParameter* parameter, int oldCC,
                                                         int newCC) {
    underHandshake([&] {
        if (validController(oldCC)) eraseFirst(lists[oldCC], parameter);
        if (validController(newCC)) lists[newCC].push_back(parameter);
    });
}

void QxMidiRemoteManager::removeFromList(QxMidiRemotableParameter* parameter, int cc) {
    underHandshake([&] {
        if (validController(cc)) eraseFirst(lists[cc], parameter);
    });
}

void QxMidiRemoteManager::processController(int cc, int value) {
    // Leaving before raising audioBusy keeps a waiting edit from being held up further.
    if (!validController(cc) || editRequest.load()) return;
    audioBusy.store(true);
    // Checked again after audioBusy is up: an edit that raised its flag in between is waiting on
    // audioBusy, so the lists are left alone.
    if (!editRequest.load()) {
        // Example: value 64 gives 64 / 127, about 0.504; values outside 0..127 clamp to the ends
        // first.
        const float v = static_cast<float>(std::clamp(value, 0, 127)) / 127.0f;
        for (QxMidiRemotableParameter* parameter : lists[cc]) parameter->setValue(v);
        // Only the number is stored; the binding itself is made by completeLearn on the editor
        // thread.
        if (learnTarget.load()) learnedCC.store(cc);
    }
    audioBusy.store(false);
}

void QxMidiRemoteManager::startLearn(QxMidiRemotableParameter* parameter) {
    // Reset first, so a controller that arrived before this learn began cannot complete it.
    learnedCC.store(-1);
    learnTarget.store(parameter);
}

bool QxMidiRemoteManager::completeLearn() {
    // Reading and resetting in one step lets each arrival complete at most one learn.
    const int cc = learnedCC.exchange(-1);
    QxMidiRemotableParameter* target = learnTarget.load();
    // With no controller yet the target stays set, so a later call can still complete the learn.
    if (!validController(cc) || !target) return false;
    learnTarget.store(nullptr);
    target->setRemoteCC(cc);
    return true;
}
