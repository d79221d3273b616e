#pragma once
// A repeating timer on the run loop of the thread that starts it.
#include <cstdint>

class QxTimerReceiver {
public:
    virtual ~QxTimerReceiver() = default;
    // thread that started the timer; never concurrently with itself
    virtual bool onTimer() = 0;
};

namespace qxsys {
struct RunLoopTimer;
}

class QxGuiTimer {
public:
    QxGuiTimer(QxTimerReceiver* receiver, int32_t periodMs);
    // Stops the timer; call on the thread that started it.
    virtual ~QxGuiTimer();
    QxGuiTimer(const QxGuiTimer&) = delete;
    QxGuiTimer& operator=(const QxGuiTimer&) = delete;

    // First tick one period from now, on the calling thread's run loop.
    virtual bool start();
    // Call on the thread that started the timer.
    virtual bool stop();
    virtual void setReceiverAndTime(QxTimerReceiver* receiver, int32_t periodMs);
    virtual bool setFireTime(int32_t periodMs);

    bool isRunning() const { return timer != nullptr; }
    uint32_t getPeriod() const { return period; }

private:
    static void tick(void* context);

    qxsys::RunLoopTimer* timer = nullptr;
    QxTimerReceiver* receiver = nullptr;
    uint32_t period = 0;
};
