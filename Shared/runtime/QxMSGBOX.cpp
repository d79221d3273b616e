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

// A cut may split a multi-byte character; drop its leading part so the text stays showable.
void dropCutCharacter(std::string& text) {
    size_t back = 0;
    while (back < 4 && back < text.size() &&
           (static_cast<unsigned char>(text[text.size() - 1 - back]) & 0xc0) == 0x80)
        ++back;
    if (back == text.size()) return;
    const auto lead = static_cast<unsigned char>(text[text.size() - 1 - back]);
    const size_t need = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    if (need > back + 1) text.resize(text.size() - 1 - back);
}

// Longer texts are cut to the buffer.
std::string format(const char* fmt, va_list args) {
    if (!fmt) return {};
    char buffer[kMessageSize];
    int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    if (n < 0) return {};
    std::string text(buffer);
    if (static_cast<size_t>(n) >= sizeof buffer) dropCutCharacter(text);
    return text;
}

} // namespace

void MBREAKT(const char* text) {
    if (text) qxsys::displayNotice(QxLIB::getApplicationName(), text);
}

// A question that cannot be shown answers the safe way (Cancel/No), never yes.
bool MBREAKABORT(const char* text) {
    return text && qxsys::displayAlert(QxLIB::getApplicationName(), text, "OK", "Cancel") ==
                       qxsys::AlertResponse::defaultButton;
}

bool MBREAKTYESNO(const char* text) {
    return text && qxsys::displayAlert(QxLIB::getApplicationName(), text, "Yes", "No") ==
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
