/*
 * Drives a QxTimerReceiver from a repeating run-loop timer. start allocates a RunLoopTimer whose
 * callback is the static tick, with this as context, and registers it on the calling thread's
 * loop. stop unregisters and deletes it, and the setters restart a running timer so a new period
 * takes effect.
 */
#include "QxGuiTimer.h"

#include "SysRunLoop.h"

QxGuiTimer::QxGuiTimer(QxTimerReceiver* r, int32_t periodMs)
    : receiver(r), period(static_cast<uint32_t>(periodMs)) {}

QxGuiTimer::~QxGuiTimer() {
    stop();
}

bool QxGuiTimer::start() {
    // Starting a timer that is already running keeps its old period.
    if (timer) return true;
    const float seconds = static_cast<float>(period) * 0.001f;
    auto* t = new (std::nothrow) qxsys::RunLoopTimer;
    if (!t) return false;
    t->callback = &QxGuiTimer::tick;
    t->context = this;
    t->interval = seconds;
    t->fireDate = qxsys::absoluteTimeGetCurrent() + seconds;
    qxsys::RunLoop::current().addTimer(t);
    timer = t;
    return true;
}

bool QxGuiTimer::stop() {
    if (!timer) return false;
    // Taken off the loop it runs on, even when stopped from elsewhere by mistake.
    if (timer->owner) timer->owner->removeTimer(timer);
    timer->valid = false;
    delete timer;
    timer = nullptr;
    return true;
}

void QxGuiTimer::setReceiverAndTime(QxTimerReceiver* r, int32_t periodMs) {
    receiver = r;
    period = static_cast<uint32_t>(periodMs);
    if (timer) {
        stop();
        start();
    }
}

bool QxGuiTimer::setFireTime(int32_t periodMs) {
    // An unchanged period returns false; otherwise the result is true, even when the timer is
    // stopped.
    if (static_cast<uint32_t>(periodMs) == period) return false;
    const bool wasRunning = stop();
    period = static_cast<uint32_t>(periodMs);
    return wasRunning ? start() : true;
}

void QxGuiTimer::tick(void* context) {
    auto* self = static_cast<QxGuiTimer*>(context);
    if (!self || !self->receiver) return;
    try {
        self->receiver->onTimer();
    } catch (...) {
        // A failing receiver must not take the run loop down.
    }
}
