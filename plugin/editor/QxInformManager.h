#pragma once
#include <algorithm>
#include <vector>

// Keeps listeners in registration order (main thread). The listeners are not owned.
template <typename Listener> class QxInformerBase {
public:
    virtual ~QxInformerBase() = default;

    // no duplicate check
    virtual void addListener(Listener* listener) { listeners.push_back(listener); }
    // removes the first entry; the order of the rest stays
    virtual void removeListener(Listener* listener) {
        auto it = std::find(listeners.begin(), listeners.end(), listener);
        if (it != listeners.end()) listeners.erase(it);
    }
    virtual bool hasListener(Listener* listener) const {
        return std::find(listeners.begin(), listeners.end(), listener) != listeners.end();
    }

    std::vector<Listener*> listeners;
};

class QxInformManager;

// A view that follows the editor's shared state; registers itself for its whole life.
class QxInfoListener {
public:
    explicit QxInfoListener(QxInformManager* manager);
    virtual ~QxInfoListener();
    QxInfoListener(const QxInfoListener&) = delete;
    QxInfoListener& operator=(const QxInfoListener&) = delete;

    // main thread
    virtual void onInformation(int kind, void* data) = 0;

protected:
    QxInformManager* informManager;
};

// Broadcast kinds (the data pointer is null in every use).
enum QxInformKind : int {
    kQxInformSelection = 0,
    kQxInformZoneSelected = 1,
    kQxInformParameter = 2,
    kQxInformZoneContents = 3,
    kQxInformZonesChanged = 4,
};

class QxInformManager : public QxInformerBase<QxInfoListener> {
public:
    // main thread; every listener in registration order. A listener may unregister itself (or a
    // later one) while it is told: the walk works on a copy of the list.
    virtual void informListener(int kind, void* data) {
        const std::vector<QxInfoListener*> snapshot = listeners;
        for (QxInfoListener* l : snapshot)
            if (hasListener(l)) l->onInformation(kind, data);
    }
};

inline QxInfoListener::QxInfoListener(QxInformManager* manager) : informManager(manager) {
    if (informManager) informManager->addListener(this);
}

inline QxInfoListener::~QxInfoListener() {
    if (informManager) informManager->removeListener(this);
}
