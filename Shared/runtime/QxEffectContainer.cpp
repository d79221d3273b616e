/*
 * Effect that owns several member effects and forwards most operations to one selected member,
 * read through current(). addFX takes ownership of members, setCurrentFX switches the selection
 * with a release store, and the destructor clears the selection before freeing the members. With
 * nothing selected, queries fall back to the base behaviour over the container's own parameter
 * arrays, and actions do nothing. needsClock and setMemReset reach every member instead of the
 * selected one.
 */
#include "QxEffectContainer.h"

QxEffectContainer::QxEffectContainer(int id, int numParameters, QxSystemInfo& sysinfo,
                                     QxPowerSyncList* syncLists)
    : QxEffect(id, numParameters, sysinfo, syncLists) {
    setName("Effect Container");
}

QxEffectContainer::~QxEffectContainer() {
    // The selection is cleared first, so it does not point at members while they are being freed.
    currentFX.store(nullptr, std::memory_order_release);
    members.clear();
}

QxEffect* QxEffectContainer::getFX(int index) {
    // -1 names the selection, which can be null; any other out-of-range index gives null.
    if (index == -1) return current();
    if (index >= 0 && index < getNumFX()) return members[static_cast<size_t>(index)].get();
    return nullptr;
}

void QxEffectContainer::blockprocessWet(float* left, float* right, int samples) {
    if (QxEffect* fx = current()) fx->blockprocessWet(left, right, samples);
}

void QxEffectContainer::setParameter(unsigned int index, float value) {
    if (QxEffect* fx = current()) fx->setParameter(index, value);
}

void QxEffectContainer::setAttribute(int index, int value) {
    if (QxEffect* fx = current()) fx->setAttribute(index, value);
}

int QxEffectContainer::getAttribute(int index) const {
    if (QxEffect* fx = current()) return fx->getAttribute(index);
    // With no member selected, the base answers 0.
    return QxEffect::getAttribute(index);
}

void QxEffectContainer::getAttributeOptions(int index, std::vector<std::string>& options) {
    if (QxEffect* fx = current()) fx->getAttributeOptions(index, options);
}

void QxEffectContainer::getParameterName(unsigned int index, char* text) {
    if (QxEffect* fx = current())
        fx->getParameterName(index, text);
    else
        QxEffect::getParameterName(index, text);
}

const char* QxEffectContainer::getParameterName(unsigned int index) {
    if (QxEffect* fx = current()) return fx->getParameterName(index);
    return QxEffect::getParameterName(index);
}

void QxEffectContainer::reset() {
    if (QxEffect* fx = current()) fx->reset();
}

void QxEffectContainer::clock() {
    if (QxEffect* fx = current()) fx->clock();
}

bool QxEffectContainer::prepare() {
    if (QxEffect* fx = current()) return fx->prepare();
    // Without a selection, prepare reports success.
    return QxEffect::prepare();
}

bool QxEffectContainer::prepareWithTotalRunTime(double runTime, bool flag) {
    if (QxEffect* fx = current()) return fx->prepareWithTotalRunTime(runTime, flag);
    return QxEffect::prepareWithTotalRunTime(runTime, flag);
}

void QxEffectContainer::unprepare() {
    if (QxEffect* fx = current()) fx->unprepare();
}

bool QxEffectContainer::needsClock() const {
    // Unlike the forwarding operations, this asks every member, selected or not, so the result
    // does not change when the selection switches.
    for (const auto& fx : members)
        if (fx->needsClock()) return true;
    return false;
}

void QxEffectContainer::setNote(unsigned int note, unsigned int velocity) {
    if (QxEffect* fx = current()) fx->setNote(note, velocity);
}

void QxEffectContainer::setGate(unsigned int gate) {
    if (QxEffect* fx = current()) fx->setGate(gate);
}

void QxEffectContainer::setdrywet(float value) {
    // Only the selected member's gains change; the container's own drywet stays as it is, and
    // getDryWet reads the member's.
    if (QxEffect* fx = current()) fx->setdrywet(value);
}

float QxEffectContainer::getDefaultValue(int index) const {
    if (QxEffect* fx = current()) return fx->getDefaultValue(index);
    return QxEffect::getDefaultValue(index);
}

void QxEffectContainer::setMemReset(QxMemoryManager* manager) {
    // Every member gets the manager, but the container's own memoryManager is not changed.
    for (auto& fx : members) fx->setMemReset(manager);
}

void QxEffectContainer::getParameterValueString(unsigned int index, float value, char* text) {
    if (QxEffect* fx = current())
        fx->getParameterValueString(index, value, text);
    else
        QxEffect::getParameterValueString(index, value, text);
}

void QxEffectContainer::getParameterValueStringWithMode(unsigned int index, char mode, float value,
                                                        char* text) {
    if (QxEffect* fx = current())
        fx->getParameterValueStringWithMode(index, mode, value, text);
    else
        QxEffect::getParameterValueStringWithMode(index, mode, value, text);
}

bool QxEffectContainer::getBipolarDisplay(unsigned int index) {
    if (QxEffect* fx = current()) return fx->getBipolarDisplay(index);
    return QxEffect::getBipolarDisplay(index);
}

float QxEffectContainer::getDryWet() const {
    // The member's value is returned, so after a switch this follows the newly selected effect.
    if (QxEffect* fx = current()) return fx->drywet;
    return drywet;
}

void QxEffectContainer::getParameterValueString(unsigned int index, char* text) {
    // The member's own current value, bounds-checked by the base ("unused" beyond its count).
    if (QxEffect* fx = current())
        fx->QxEffect::getParameterValueString(index, text);
    else
        QxEffect::getParameterValueString(index, text);
}

void QxEffectContainer::addFX(QxEffect* effect) {
    // A null pointer is ignored, and the container owns and later frees each added effect. Adding
    // does not change the selection, so even the first member stays unselected until setCurrentFX.
    if (effect) members.emplace_back(effect);
}

void QxEffectContainer::setCurrentFX(int index) {
    // An out-of-range index leaves the selection as it was.
    if (index >= 0 && index < getNumFX())
        currentFX.store(members[static_cast<size_t>(index)].get(), std::memory_order_release);
}

void QxEffectContainer::getFXNames(std::vector<std::string>& names) const {
    // Appends in the order members were added, after whatever the list already holds.
    for (const auto& fx : members) names.emplace_back(fx->name);
}
