#include "QxMSGBOX.h"

#include "QxLIB.h"
#include "SysAlerts.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

constexpr size_t kMessageSize = 8192;

std::atomic<bool> boxOpen{false};

// Longer texts are cut to the buffer.
std::string format(const char* fmt, va_list args) {
    if (!fmt) return {};
    char buffer[kMessageSize];
    int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    if (n < 0) return {};
    return buffer;
}

} // namespace

void MBREAKT(const char* text) {
    qxsys::displayNotice(QxLIB::getApplicationName(), text ? text : "");
}

bool MBREAKABORT(const char* text) {
    return qxsys::displayAlert(QxLIB::getApplicationName(), text ? text : "", "OK", "Cancel") ==
           qxsys::AlertResponse::defaultButton;
}

bool MBREAKTYESNO(const char* text) {
    return qxsys::displayAlert(QxLIB::getApplicationName(), text ? text : "", "Yes", "No") ==
           qxsys::AlertResponse::defaultButton;
}

void QxMSGBOX(const char* fmt, ...) {
    // A box asked for while one is open (from a timer or another thread) is dropped.
    if (boxOpen.exchange(true)) return;
    va_list args;
    va_start(args, fmt);
    std::string text = format(fmt, args);
    va_end(args);
    MBREAKT(text.c_str());
    boxOpen.store(false);
}

bool QxMSGBOXOKAY(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = format(fmt, args);
    va_end(args);
    return MBREAKABORT(text.c_str());
}

bool QxMSGBOXYESNO(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = format(fmt, args);
    va_end(args);
    return MBREAKTYESNO(text.c_str());
}
