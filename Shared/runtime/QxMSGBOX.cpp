#include "QxMSGBOX.h"

#include "QxLIB.h"
#include "SysAlerts.h"

#include <algorithm>
#include <atomic>
#include <cctype>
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

bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

size_t characterCount(const std::string& text, size_t first, size_t end) {
    size_t n = 0;
    for (size_t i = first; i < end; ++i) n += !isContinuation(text[i]);
    return n;
}

// A text too long for the buffer: its names give up their middle until it fits, the most of each
// that does; only what still does not fit is cut from the end.
std::string fitted(const std::string& text, size_t limit) {
    const auto names = qxMessageNames(text);
    size_t low = 1, high = 1;
    for (const auto& [first, end] : names) high = std::max(high, characterCount(text, first, end));
    while (low < high) {
        const size_t mid = (low + high + 1) / 2;
        if (qxShortenNames(text, names, mid).size() <= limit)
            low = mid;
        else
            high = mid - 1;
    }
    std::string out = qxShortenNames(text, names, low);
    if (out.size() > limit) {
        out.resize(limit);
        dropCutCharacter(out);
    }
    return out;
}

std::string format(const char* fmt, va_list args) {
    if (!fmt) return {};
    va_list again;
    va_copy(again, args);
    char buffer[kMessageSize];
    const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    std::string text = n < 0 ? std::string() : std::string(buffer);
    if (n >= 0 && static_cast<size_t>(n) >= sizeof buffer) {
        std::string whole(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(whole.data(), whole.size(), fmt, again);
        whole.pop_back();
        text = fitted(whole, sizeof buffer - 1);
    }
    va_end(again);
    return text;
}

// The names of the line text[start, size), as qxMessageNames finds them, added to `names`.
void lineNames(const std::string& text, size_t start, size_t size,
               std::vector<std::pair<size_t, size_t>>& names) {
    const auto space = [&text](size_t i) {
        return text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r';
    };
    const auto beginsWord = [&](size_t i) { return i == 0 || space(i - 1); };
    // an apostrophe inside a word ("it's") is followed by a letter and closes nothing
    const auto endsWord = [&](size_t i) {
        const auto next = i + 1 < size ? static_cast<unsigned char>(text[i + 1]) : ' ';
        return next < 0x80 && !std::isalnum(next) && next != '_';
    };
    // from here on a quote of that kind is closed nowhere (so no opener scans again)
    size_t unclosed[2] = {size, size};
    const auto opensPath = [&](size_t i) { return beginsWord(i) && i + 1 < size && text[i + 1] == '/'; };
    for (size_t i = start; i < size; ++i) {
        const char c = text[i];
        const int kind = c == '\'' ? 0 : c == '"' ? 1 : -1;
        if (kind >= 0 && opensPath(i)) {
            // a path's folder and file names may hold the quote ("Artists' Presets"): it runs to
            // the last quote ending a word before the next quoted path or the end
            size_t next = i + 1;
            while (next < size && !(text[next] == c && opensPath(next))) ++next;
            size_t close = next - 1;
            while (close > i && !(text[close] == c && endsWord(close))) --close;
            if (close > i) {
                names.emplace_back(i + 1, close);
                i = close;
                continue;
            }
        } else if (kind >= 0 && beginsWord(i) && i < unclosed[kind]) {
            size_t close = i + 1;
            while (close < size && !(text[close] == c && endsWord(close))) ++close;
            if (close < size) {
                if (close > i + 1) names.emplace_back(i + 1, close);
                i = close;
                continue;
            }
            unclosed[kind] = i;
        }
        if (c == '/' && (beginsWord(i) || text[i - 1] == '\'' || text[i - 1] == '"')) {
            size_t end = i;
            while (end < size && !space(end)) ++end;
            names.emplace_back(i, end);
            i = end;
        }
    }
}

} // namespace

std::vector<std::pair<size_t, size_t>> qxMessageNames(const std::string& text) {
    std::vector<std::pair<size_t, size_t>> names;
    // each line on its own: a quote on a later line (a preset "Rock 'n' Roll") closes no name here
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        lineNames(text, start, end, names);
        start = end + 1;
    }
    return names;
}

std::string qxShortenNames(const std::string& text, const std::vector<std::pair<size_t, size_t>>& names,
                           size_t keep) {
    keep = std::max<size_t>(keep, 1);
    std::string out;
    size_t from = 0;
    for (const auto& name : names) {
        // plain copies: clang before 16 cannot capture structured bindings in the lambda below
        const size_t first = name.first, end = name.second;
        out.append(text, from, first - from);
        from = end;
        const size_t n = characterCount(text, first, end);
        if (n <= keep) {
            out.append(text, first, end - first);
            continue;
        }
        const size_t head = keep / 3, tail = keep - 1 - head;
        // the byte after `count` characters of the name
        const auto after = [&](size_t count) {
            size_t i = first;
            for (size_t seen = 0; i < end; ++i)
                if (!isContinuation(text[i]) && seen++ == count) break;
            return i;
        };
        const size_t headEnd = after(head), tailStart = after(n - tail);
        out.append(text, first, headEnd - first);
        out += "\u2026";
        out.append(text, tailStart, end - tailStart);
    }
    out.append(text, from, std::string::npos);
    return out;
}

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
