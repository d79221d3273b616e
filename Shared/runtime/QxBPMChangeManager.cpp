#include <algorithm>

#include "QxEffect.h"
#include "QxSystemInfo.h"

void QxBPMChangeManager::addClient(QxEffect* effect) {
    clients.push_back(effect);
}

void QxBPMChangeManager::removeClient(QxEffect* effect) {
    auto it = std::find(clients.begin(), clients.end(), effect);
    if (it != clients.end()) clients.erase(it);
}

bool QxBPMChangeManager::isInside(QxEffect* effect) const {
    return std::find(clients.begin(), clients.end(), effect) != clients.end();
}

// Indexed loops: a client is told in list order and the list is not changed while it is walked.
void QxBPMChangeManager::informClientsBPM() {
    for (size_t i = 0; i < clients.size(); ++i) clients[i]->onBPMChange();
}

void QxBPMChangeManager::informClientsSRate() {
    for (size_t i = 0; i < clients.size(); ++i) clients[i]->onSRATEChange();
}

void QxBPMChangeManager::informClientsBlockSize() {
    for (size_t i = 0; i < clients.size(); ++i) clients[i]->onBlockSizeChange();
}
