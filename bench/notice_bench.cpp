// The message box's layout of a failed save's notice whose file name is long, measured in the
// box's font on a cairo surface, beside the layout it replaced: that one tried every shorter
// beginning of a word too wide for a line, so its time grew with the square of the name's length.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "CDrawContext.h"
#include "CFontDesc.h"
#include "QxDisplay.h"
#include "T2EditorGui.h"

namespace {

using Measure = std::function<double(const std::string&)>;

// --- the layout before, kept here only as the reference ---

std::vector<std::string> oldWrapLines(const std::string& text, const Measure& width, double available) {
    // Returns how many bytes of s fit in the available width, cutting only at UTF-8 character
    // boundaries and never below the first whole character, so even a single over-wide character
    // still advances. Each step back remeasures a whole prefix, which makes one word's cost grow
    // with the square of its length.
    auto fittingPrefix = [&](const std::string& s) {
        // A byte whose top two bits are 10 continues a UTF-8 character; a cut before it would
        // split the character.
        const auto continuation = [&s](size_t i) {
            return (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80;
        };
        size_t first = 1;
        while (first < s.size() && continuation(first)) ++first;
        size_t n = s.size();
        while (n > first) {
            // A candidate end must be the string's end or the start of a character before its
            // width is even measured.
            if ((n == s.size() || !continuation(n)) && width(s.substr(0, n)) <= available) break;
            --n;
            while (n > first && continuation(n)) --n;
        }
        return n;
    };
    std::vector<std::string> lines;
    // Lines lose trailing spaces because a space is appended after each word before the next is
    // known to fit.
    const auto push = [&lines](std::string l) {
        while (!l.empty() && l.back() == ' ') l.pop_back();
        lines.push_back(std::move(l));
    };
    std::string line;
    size_t pos = 0;
    while (true) {
        // find returns npos at the last word, which min clamps to the text's size: for "ab cd"
        // from 0, end is 2 and word is "ab".
        const size_t end = std::min(text.find(' ', pos), text.size());
        const std::string word = text.substr(pos, end - pos);
        if (width(line + word) <= available) {
            line += word;
        } else {
            if (!line.empty()) {
                push(line);
                line = word;
            } else {
                // The line is empty, so the word alone is too wide and its fitting prefix becomes
                // a line of its own.
                const size_t n = fittingPrefix(word);
                push(word.substr(0, n));
                line = word.substr(n);
            }
            // Whatever remains is split again and again, each pass measuring prefixes from
            // scratch.
            while (!line.empty() && width(line) > available) {
                const size_t n = fittingPrefix(line);
                push(line.substr(0, n));
                line = line.substr(n);
            }
        }
        // The last word always pushes the current line, even an empty one.
        if (end >= text.size()) {
            push(line);
            return lines;
        }
        line += ' ';
        pos = end + 1;
    }
}

// Groups bytes into UTF-8 characters; a continuation byte at the very start becomes an entry by
// itself.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xc0) == 0x80 && !out.empty())
            out.back() += c;
        else
            out.emplace_back(1, c);
    return out;
}

std::string oldWrapped(const std::string& message, const Measure& width, double available) {
    constexpr size_t kLines = T2NoticeView::kLines, kPathChars = T2NoticeView::kPathChars;
    struct Piece {
        std::vector<std::string> chars;
        bool path = false;
    };
    std::vector<Piece> pieces(1);
    char closing = 0;
    bool gap = false;
    for (const std::string& c : characters(message)) {
        const bool space = c == " " || c == "\t" || c == "\n" || c == "\r";
        // closing holds what ends the current path: a space means any whitespace, a quote means
        // that same quote. The closing character starts a fresh piece and belongs to it.
        if (closing && (space ? closing == ' ' : c.size() == 1 && c[0] == closing)) {
            pieces.emplace_back();
            closing = 0;
        }
        if (space) {
            gap = true;
            continue;
        }
        // Each run of whitespace becomes one space, except before the message's first character.
        if (gap && !(pieces.size() == 1 && pieces.back().chars.empty()))
            pieces.back().chars.emplace_back(" ");
        gap = false;
        // A path starts at a slash that opens a piece or follows a space or quote; that character
        // is remembered as its closer.
        if (!closing && c == "/") {
            const std::vector<std::string>& before = pieces.back().chars;
            const std::string last = before.empty() ? " " : before.back();
            if (last == " " || last == "'" || last == "\"") {
                closing = last[0];
                pieces.emplace_back();
                pieces.back().path = true;
            }
        }
        pieces.back().chars.push_back(c);
    }
    size_t longest = 0;
    for (const Piece& p : pieces)
        if (p.path) longest = std::max(longest, p.chars.size());
    const auto layout = [&](size_t keep) {
        std::string text;
        for (const Piece& p : pieces) {
            const size_t n = p.chars.size();
            const bool cut = p.path && n > keep;
            // keep counts the ellipsis: with keep 30, a longer path shows its first 10 characters,
            // an ellipsis and its last 19.
            const size_t head = cut ? keep / 3 : n, tail = cut ? keep - 1 - head : 0;
            for (size_t i = 0; i < head; ++i) text += p.chars[i];
            if (cut) text += "\u2026";
            for (size_t i = n - tail; i < n; ++i) text += p.chars[i];
        }
        return oldWrapLines(text, width, available);
    };
    std::vector<std::string> lines = layout(longest);
    if (lines.size() > kLines && longest > kPathChars) {
        // Binary search for the largest keep in [kPathChars, longest - 1] whose layout fits
        // kLines. mid rounds up so low = mid always moves, and each probe reruns the whole
        // quadratic wrap.
        size_t low = kPathChars, high = longest - 1;
        while (low < high) {
            const size_t mid = (low + high + 1) / 2;
            if (layout(mid).size() <= kLines)
                low = mid;
            else
                high = mid - 1;
        }
        lines = layout(low);
    }
    // Still too many lines: keep the first kLines and drop characters from the last until it fits
    // with an ellipsis.
    if (lines.size() > kLines) {
        lines.resize(kLines);
        std::vector<std::string> last = characters(lines.back());
        const auto joined = [&last] {
            std::string s;
            for (const std::string& c : last) s += c;
            return s + "\u2026";
        };
        while (!last.empty() && width(joined()) > available) last.pop_back();
        lines.back() = joined();
    }
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

// --- the measurement ---

// A failed header save answered with a name of `length` characters in a missing folder, as the box
// is given it.
std::string failedSave(size_t length) {
    const std::string folder = "/home/user/Documents/missing";
    // The file name is one unbroken word of length characters, the case that forces splitting
    // inside a word.
    const std::string file = folder + "/" + std::string(length, 'n') + ".qxt2";
    return "saving preset to '" + file + "' failed: its folder '" + folder + "' does not exist";
}

// The box's text in its font and width, measured by cairo as the window measures it.
template <std::string (*Layout)(const std::string&, const Measure&, double)>
void BM_NoticeLayout(benchmark::State& state) {
    // The surface only gives the draw context a target to measure text against.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
    VSTGUI::CFontDesc font("QuorvixFont-Medium", 0, 0);
    {
        VSTGUI::CDrawContext context(nullptr, surface);
        context.setFont(&font, 28);
        const Measure width = [&context](const std::string& s) {
            return double(context.getStringWidth(s.c_str()));
        };
        const std::string message = failedSave(size_t(state.range(0)));
        const double available = T2NoticeView::kWidth - 80;
        // The message and width function are built before the loop, so only the layout is timed.
        for (auto _ : state) benchmark::DoNotOptimize(Layout(message, width, available));
    }
    cairo_surface_destroy(surface);
}
BENCHMARK_TEMPLATE(BM_NoticeLayout, T2NoticeView::wrapped)
    ->Name("NoticeLayout")
    ->Arg(500)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(6000)
    ->Unit(benchmark::kMillisecond);
// The previous layout runs a single iteration per length because its time grows with the square of
// the name's length.
BENCHMARK_TEMPLATE(BM_NoticeLayout, oldWrapped)
    ->Name("NoticeLayoutBefore")
    ->Arg(500)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(6000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
