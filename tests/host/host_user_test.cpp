// tessaly2-host as a user meets it: bad input files end with a message that says what is wrong in
// printable words, progress stays off logs, a relative bundle path loads, and `state show`
// describes what a state holds, as text and as JSON.
#include "HostTestSupport.h"
#include "OtherUserSupport.h"
#include "QxHost.h"
#include "QxHostAudioFile.h"
#include "QxHostStateFile.h"
#include "QxUniClient.h"
#include "RenderTables.h"
#include "ShellQuote.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <variant>

namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string out; // stdout
    std::string err; // stderr, through a file: not a terminal
};

// The program with `arguments`, run in `folder` (the current one when empty) after `environment`
// ("NAME=value ..."); without --bundle unless the arguments carry one.
ProgramRun runIn(const std::string& folder, const std::string& environment, const std::string& arguments,
                 const std::string& errFile) {
    ProgramRun run;
    std::string command = folder.empty() ? "" : "cd " + shellQuoted(folder) + " && ";
    command +=
        environment + " " + shellQuoted(QX_HOST_PROGRAM) + " " + arguments + " 2>" + shellQuoted(errFile);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errFile, std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(in), {});
    return run;
}

ProgramRun runProgram(const HostTempDir& dir, const std::string& arguments) {
    return runIn("", "", "--bundle " + shellQuoted(QX_TEST_BUNDLE) + " " + arguments, dir / "stderr.txt");
}

// The host's own lines ("tessaly2-host: ...") with a control character in them; the plug-in's
// message boxes (printed by the bundle) are left out, they are its own texts.
std::string controlCharactersIn(const std::string& output) {
    std::istringstream lines(output);
    std::string line, found;
    while (std::getline(lines, line)) {
        if (line.rfind("tessaly2-host:", 0) != 0) continue;
        for (char c : line)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) found += line + "\n";
    }
    return found;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A state of the real bundle (compressed, as the plug-in hands it to a host) and its plain form:
// the same body uncompressed behind a plain header.
struct States {
    std::vector<uint8_t> compressed;
    std::vector<uint32_t> plain;
};

States bundleStates() {
    States s;
    QxHost host;
    std::string error;
    EXPECT_TRUE(host.load(QX_TEST_BUNDLE, error)) << error;
    auto instance = host.createInstance(2, error);
    EXPECT_TRUE(instance) << error;
    if (!instance) return s;
    EXPECT_TRUE(instance->getState(s.compressed, error)) << error;
    instance->remove();
    uint32_t head[6];
    std::memcpy(head, s.compressed.data(), sizeof head);
    std::vector<uint32_t> body(head[5] / 4);
    uLongf plainBytes = head[5];
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(body.data()), &plainBytes, s.compressed.data() + 24,
                         uLong(s.compressed.size() - 24)),
              Z_OK);
    s.plain = {0, head[1], head[2], head[3], 26101977};
    s.plain.insert(s.plain.end(), body.begin(), body.end());
    s.plain[0] = uint32_t(s.plain.size());
    return s;
}

std::vector<uint8_t> asBytes(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// ---- a small JSON reader, enough to check the document `state show --json` writes ----

struct Json {
    std::variant<std::nullptr_t, bool, double, std::string, std::vector<Json>,
                 std::vector<std::pair<std::string, Json>>>
        value;
    const Json& operator[](const std::string& key) const {
        static const Json none;
        if (const auto* members = std::get_if<std::vector<std::pair<std::string, Json>>>(&value))
            for (const auto& [k, v] : *members)
                if (k == key) return v;
        return none;
    }
    const Json& operator[](size_t i) const {
        static const Json none;
        const auto* items = std::get_if<std::vector<Json>>(&value);
        return items && i < items->size() ? (*items)[i] : none;
    }
    size_t size() const {
        const auto* items = std::get_if<std::vector<Json>>(&value);
        return items ? items->size() : 0;
    }
    std::string text() const {
        return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : "?";
    }
    double number() const { return std::holds_alternative<double>(value) ? std::get<double>(value) : -1e300; }
    bool truth() const { return std::holds_alternative<bool>(value) && std::get<bool>(value); }
};

class JsonReader {
public:
    explicit JsonReader(const std::string& text) : s(text) {}
    // False for anything that is not exactly one JSON document.
    bool read(Json& out) {
        if (!value(out)) return false;
        space();
        return at == s.size();
    }

private:
    void space() {
        while (at < s.size() && std::strchr(" \t\r\n", s[at])) ++at;
    }
    bool literal(const char* word) {
        const size_t n = std::strlen(word);
        if (s.compare(at, n, word) != 0) return false;
        at += n;
        return true;
    }
    bool string(std::string& out) {
        if (at >= s.size() || s[at] != '"') return false;
        for (++at; at < s.size(); ++at) {
            const char c = s[at];
            if (c == '"') {
                ++at;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (++at >= s.size()) return false;
            const char e = s[at];
            if (e == 'u') {
                if (at + 4 >= s.size()) return false;
                const unsigned code = unsigned(std::stoul(s.substr(at + 1, 4), nullptr, 16));
                at += 4;
                if (code < 0x80) {
                    out += char(code);
                } else if (code < 0x800) {
                    out += char(0xc0 | (code >> 6));
                    out += char(0x80 | (code & 0x3f));
                } else {
                    out += char(0xe0 | (code >> 12));
                    out += char(0x80 | ((code >> 6) & 0x3f));
                    out += char(0x80 | (code & 0x3f));
                }
            } else {
                const char* from = "\"\\/bfnrt";
                const char* to = "\"\\/\b\f\n\r\t";
                const char* p = std::strchr(from, e);
                if (!p || !e) return false;
                out += to[p - from];
            }
        }
        return false;
    }
    bool value(Json& out) {
        space();
        if (at >= s.size()) return false;
        const char c = s[at];
        if (c == '{') {
            std::vector<std::pair<std::string, Json>> members;
            ++at;
            space();
            if (at < s.size() && s[at] == '}') return ++at, out.value = std::move(members), true;
            for (;;) {
                std::string key;
                Json v;
                space();
                if (!string(key)) return false;
                space();
                if (at >= s.size() || s[at++] != ':' || !value(v)) return false;
                members.emplace_back(std::move(key), std::move(v));
                space();
                if (at < s.size() && s[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < s.size() && s[at] == '}') return ++at, out.value = std::move(members), true;
                return false;
            }
        }
        if (c == '[') {
            std::vector<Json> items;
            ++at;
            space();
            if (at < s.size() && s[at] == ']') return ++at, out.value = std::move(items), true;
            for (;;) {
                Json v;
                if (!value(v)) return false;
                items.push_back(std::move(v));
                space();
                if (at < s.size() && s[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < s.size() && s[at] == ']') return ++at, out.value = std::move(items), true;
                return false;
            }
        }
        if (c == '"') {
            std::string text;
            if (!string(text)) return false;
            out.value = std::move(text);
            return true;
        }
        if (literal("true")) return out.value = true, true;
        if (literal("false")) return out.value = false, true;
        if (literal("null")) return out.value = nullptr, true;
        const char* begin = s.c_str() + at;
        char* end = nullptr;
        const double v = std::strtod(begin, &end);
        if (end == begin) return false;
        at += size_t(end - begin);
        out.value = v;
        return true;
    }

    const std::string& s;
    size_t at = 0;
};

// Lines of `text` from the first that starts with `from` up to the one that starts with `to`, with
// runs of spaces made one.
std::vector<std::string> linesBetween(const std::string& text, const std::string& from,
                                      const std::string& to) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind(to, 0) == 0 && inside) break;
        if (line.rfind(from, 0) == 0) inside = true;
        if (!inside) continue;
        std::string squeezed;
        for (char c : line)
            if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
        lines.push_back(squeezed);
    }
    return lines;
}

VstIntPtr silentHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) {
    return 0;
}

enum { kCrush = 7, kFilter = 8, kPhaser = 9, kDelay = 11, kLevel = 13 };

void addZone(T2Engine& engine, int pattern, int lane, int first, int last) {
    T2ZoneContainer& container = engine.patterns[pattern][lane];
    const int slot = container.getUnusedZoneIdx();
    ASSERT_GE(slot, 0);
    T2ZoneData& zone = container.zones[slot];
    zone.start = uint64_t(first);
    zone.end = uint64_t(last);
    zone.id = ++container.nextId;
}

// A state made by a plug-in object of the test's own: zones on three lanes of patterns 1 and 3
// (one with a sine on the filter's cutoff), the Phaser off, the effect order reversed, pattern 3
// current and controller 7 on the filter's cutoff.
std::vector<uint8_t> builtState() {
    auto client = std::make_unique<QxUniClient>(silentHost, 0, false);
    T2Engine& engine = client->engine;
    addZone(engine, 0, kFilter, 4, 7);
    addZone(engine, 0, kDelay, 0, 3);
    addZone(engine, 0, kDelay, 8, 11);
    addZone(engine, 2, kCrush, 12, 15);
    engine.patterns[0][kFilter].zones[0].params[0].mode = kT2ModSine;
    engine.fxEnable[kPhaser] = 0.0f;
    int32_t order[kT2NumLanes];
    for (int i = 0; i < kT2NumLanes; ++i) order[i] = kT2NumLanes - 1 - i;
    EXPECT_TRUE(engine.setFxOrder(order));
    EXPECT_TRUE(engine.setPattern(2));
    client->midiRemotes[7].push_back({-1, kFilter, -1, 1, -1});
    void* data = nullptr;
    const VstInt32 size = client->dispatcher(effGetChunk, 0, 0, &data, 0);
    if (size <= 0 || !data) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return {bytes, bytes + size};
}

} // namespace

TEST(HostUser, BadInputsSayWhatIsWrongInPrintableWords) {
    HostTempDir dir;
    const std::string in = dir / "in.wav", out = dir / "out.wav";
    QxHostAudio audio;
    audio.channels = 2;
    audio.samples = hostTestSignal(44100, 2, 44100);
    std::string error;
    ASSERT_TRUE(QxHostAudioFile::write(in, audio, QxHostSampleFormat::pcm24, error)) << error;

    // A WAV cut to 4000 whole frames after its header (6 bytes a frame).
    auto wav = fileBytes(in);
    const std::string head(wav.begin(), wav.begin() + 200);
    ASSERT_NE(head.find("data"), std::string::npos);
    wav.resize(head.find("data") + 8 + 4000 * 6);
    writeFile(dir / "cut.wav", wav);
    // Bytes that would move the cursor, ring and retitle a terminal if echoed.
    std::vector<uint8_t> binary = {'\x1b', '[', '2', 'J',    '\x07', '\x1b', ']',
                                   '0',    ';', 'x', '\x07', 0,      0xff,   '\r'};
    for (int i = 0; i < 200; ++i) binary.push_back(uint8_t(i * 37));
    writeFile(dir / "binary.mid", binary);

    States s = bundleStates();
    ASSERT_FALSE(s.plain.empty());
    auto other = s.plain;
    other[8] = 1234; // body word 3: the product id
    writeFile(dir / "other.qxt2", asBytes(other));
    auto newer = s.plain;
    newer[1] = 25;
    writeFile(dir / "newer.qxt2", asBytes(newer));
    auto cut = s.compressed;
    cut.resize(cut.size() / 2);
    writeFile(dir / "cut.qxt2", cut);
    auto corrupt = s.compressed;
    for (size_t i = 40; i < corrupt.size(); ++i) corrupt[i] ^= 0x5a;
    writeFile(dir / "corrupt.qxt2", corrupt);
    auto outOfRange = s.plain;
    outOfRange[10] = 99; // zone count of pattern 1, lane 1
    writeFile(dir / "range.qxt2", asBytes(outOfRange));

    const std::string render = "render " + shellQuoted(in) + " " + shellQuoted(out) + " --quiet ";
    const struct {
        std::string arguments;
        int exitCode;
        std::string message;
    } cases[] = {
        {render + "--midi " + shellQuoted(dir / "binary.mid"), 1,
         "is neither a standard MIDI file (no MThd header) nor a list of events (MIDI list line 1: "
         "'\\x1b[2J\\x07\\x1b]0;x\\x07\\x00\\xff' is not a beat position"},
        {"render " + shellQuoted(dir / "cut.wav") + " " + shellQuoted(out) + " --quiet", 0,
         "warning: '" + dir / "cut.wav" + "' holds 4000 frames where its header says 44100"},
        {render + "--state " + shellQuoted(dir / "other.qxt2"), 1,
         "bad state '" + dir / "other.qxt2" +
             "': not a Tessaly2 state (product id 1234, where Tessaly2's is 554534)"},
        {"state show " + shellQuoted(dir / "other.qxt2"), 1, "not a Tessaly2 state (product id 1234"},
        {render + "--state " + shellQuoted(dir / "newer.qxt2"), 1,
         "bad state '" + dir / "newer.qxt2" +
             "': made by a newer version (preset version 25, this one reads up to 24)"},
        {"state show " + shellQuoted(dir / "newer.qxt2"), 1, "made by a newer version (preset version 25"},
        {render + "--state " + shellQuoted(dir / "cut.qxt2"), 1,
         "bad state '" + dir / "cut.qxt2" + "': cut short: its header counts " +
             std::to_string(s.compressed.size() / 4) + " words (" + std::to_string(s.compressed.size()) +
             " bytes), the data holds " + std::to_string(cut.size() / 4) + " words"},
        {"state show " + shellQuoted(dir / "cut.qxt2"), 1, "cut short: its header counts"},
        {render + "--state " + shellQuoted(dir / "corrupt.qxt2"), 1,
         "bad state '" + dir / "corrupt.qxt2" + "': the compressed body does not inflate to the " +
             std::to_string(s.plain.size() * 4 - 20) + " bytes it announces"},
        {"state show " + shellQuoted(dir / "corrupt.qxt2"), 1, "the compressed body does not inflate"},
        {render + "--state " + shellQuoted(dir / "range.qxt2"), 1,
         "bad state '" + dir / "range.qxt2" + "': a record out of range: the zones of pattern 1, lane 1"},
        {"state show " + shellQuoted(dir / "range.qxt2"), 1,
         "a record out of range: the zones of pattern 1, lane 1"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runProgram(dir, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.err;
        EXPECT_NE(run.err.find("tessaly2-host: "), std::string::npos) << c.arguments;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << "\n" << run.err;
        EXPECT_EQ(controlCharactersIn(run.err), "") << c.arguments;
        // a refusal is told once, not again by the plug-in's message box
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.arguments << "\n" << run.err;
    }
    // The cut file was rendered as far as it goes.
    QxHostAudio rendered;
    ASSERT_TRUE(QxHostAudioFile::read(out, rendered, error)) << error;
    EXPECT_EQ(rendered.frames(), 4000);
}

// Paths in the lines that say what was written reach the terminal as the error messages show
// them: one line, no control characters.
TEST(HostUser, WhatWasWrittenIsSaidInPrintableWords) {
    HostTempDir dir;
    const std::string in = dir / "in.wav";
    QxHostAudio audio;
    audio.channels = 2;
    audio.samples = hostTestSignal(4410, 2, 44100);
    std::string error;
    ASSERT_TRUE(QxHostAudioFile::write(in, audio, QxHostSampleFormat::pcm24, error)) << error;
    const std::string odd = "odd\n\x1b[2J\x07", shown = "odd\\n\\x1b[2J\\x07";
    const struct {
        std::string arguments;
        std::string said;
    } cases[] = {
        {"render " + shellQuoted(in) + " " + shellQuoted(dir / (odd + ".wav")), "wrote 4410 frames"},
        {"state save " + shellQuoted(dir / (odd + ".qxt2")), "bytes of state to " + dir / (shown + ".qxt2")},
        {"render " + shellQuoted(in) + " " + shellQuoted(dir / (odd + "/x.wav")),
         "cannot write '" + dir / (shown + "/x.wav")},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runProgram(dir, c.arguments);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.arguments << "\n" << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(controlCharactersIn(run.err), "") << run.err;
    }
    EXPECT_TRUE(std::filesystem::exists(dir / (odd + ".wav")));
}

// A state with one zone over the whole loop on the Delay lane, with the zone's Delay values and
// Wet, and "Prioritize automation" as given.
std::vector<uint8_t> delayZoneState(bool prioritized) {
    auto client = std::make_unique<QxUniClient>(silentHost, 0, false);
    T2Engine& engine = client->engine;
    addZone(engine, 0, kDelay, 0, 7);
    T2ZoneData& zone = engine.patterns[0][kDelay].zones[0];
    for (int lane = 0; lane < kT2NumParamLanes; ++lane) zone.params[lane].value = 0.5f;
    client->prioritizeAutomation = prioritized ? 1 : 0;
    void* data = nullptr;
    const VstInt32 size = client->dispatcher(effGetChunk, 0, 0, &data, 0);
    if (size <= 0 || !data) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return {bytes, bytes + size};
}

// --set of an effect's parameter acts only inside its lane's zones and only with "Prioritize
// automation" on; where it cannot act, a warning names it and what would, and the render is
// sample for sample the one without it. Where it acts, no warning, and the render differs.
TEST(HostUser, SettingsThatCannotActAreToldAndChangeNothing) {
    HostTempDir dir;
    const std::string in = dir / "in.wav";
    QxHostAudio audio;
    audio.channels = 2;
    audio.samples = hostTestSignal(44100, 2, 44100);
    std::string error;
    ASSERT_TRUE(QxHostAudioFile::write(in, audio, QxHostSampleFormat::pcm24, error)) << error;
    writeFile(dir / "zones.qxt2", delayZoneState(false));
    writeFile(dir / "prioritized.qxt2", delayZoneState(true));

    auto render = [&](const std::string& state, const std::string& settings, std::string& said) {
        const std::string out = dir / "out.wav";
        const ProgramRun run =
            runProgram(dir, "render " + shellQuoted(in) + " " + shellQuoted(out) + " --quiet --state " +
                                shellQuoted(dir / state) + " " + settings);
        EXPECT_EQ(run.exitCode, 0) << settings << "\n" << run.err;
        said = run.err;
        QxHostAudio rendered;
        EXPECT_TRUE(QxHostAudioFile::read(out, rendered, error)) << error;
        return rendered.samples;
    };
    std::string said;
    const auto zones = render("zones.qxt2", "", said);
    const auto prioritized = render("prioritized.qxt2", "", said);
    ASSERT_EQ(said, "");
    const std::string ruled = "Delay plays only inside the zones of its lane, and their own values set ";
    const struct {
        std::string state;
        std::string settings;
        std::string warning; // empty: none, and the render differs
    } cases[] = {
        {"zones.qxt2", "--set 106=0.1", "warning: --set 106 (Delay - Wet) changes nothing: " + ruled + "Wet"},
        {"zones.qxt2", "--set 'Delay - Feedback=0.9'",
         "warning: --set 'Delay - Feedback' (101) changes nothing: " + ruled +
             "Feedback whenever one starts; edit "
             "the zones' values, or load a state with the setting \"Prioritize automation\" on"},
        {"prioritized.qxt2", "--set 'Filter - Cutoff=0.9'",
         "warning: --set 'Filter - Cutoff' (73) changes nothing: Filter plays only inside the zones of its "
         "lane, "
         "and the state has none there"},
        // one warning per parameter, however often and by whatever name it is set
        {"zones.qxt2", "--set 106=0.1 --set 106=0.2 --set 'Delay - Wet=0.3'",
         "warning: --set 106 (Delay - Wet) changes nothing: " + ruled + "Wet"},
        {"prioritized.qxt2", "--set 106=0.1", ""},
        {"zones.qxt2", "--set 98=0", ""},
    };
    for (const auto& c : cases) {
        const auto rendered = render(c.state, c.settings, said);
        const auto& without = c.state == "zones.qxt2" ? zones : prioritized;
        if (c.warning.empty()) {
            EXPECT_EQ(said, "") << c.settings;
            EXPECT_NE(rendered, without) << c.settings;
        } else {
            EXPECT_NE(said.find("tessaly2-host: " + c.warning), std::string::npos) << c.settings << "\n"
                                                                                   << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_EQ(rendered, without) << c.settings;
        }
    }
    // state save says the same
    const ProgramRun saved =
        runProgram(dir, "state save " + shellQuoted(dir / "saved.qxt2") + " --quiet --state " +
                            shellQuoted(dir / "zones.qxt2") + " --set 106=0.1");
    EXPECT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_NE(saved.err.find("warning: --set 106 (Delay - Wet) changes nothing"), std::string::npos)
        << saved.err;
}

// An automation beat far past the end of the render (where its sample overflows any integer)
// never acts: the render is the one without it.
TEST(HostUser, AutomationPastTheEndNeverActs) {
    HostTempDir dir;
    const std::string in = dir / "in.wav";
    QxHostAudio audio;
    audio.channels = 2;
    audio.samples = hostTestSignal(44100, 2, 44100);
    std::string error;
    ASSERT_TRUE(QxHostAudioFile::write(in, audio, QxHostSampleFormat::pcm24, error)) << error;
    writeFile(dir / "zones.qxt2", delayZoneState(false));
    auto rendered = [&](const std::string& automation) {
        const std::string out = dir / "out.wav";
        const ProgramRun run =
            runProgram(dir, "render " + shellQuoted(in) + " " + shellQuoted(out) + " --quiet --state " +
                                shellQuoted(dir / "zones.qxt2") + " " + automation);
        EXPECT_EQ(run.exitCode, 0) << automation << "\n" << run.err;
        QxHostAudio result;
        EXPECT_TRUE(QxHostAudioFile::read(out, result, error)) << error;
        return result.samples;
    };
    const auto none = rendered("");
    ASSERT_NE(rendered("--automate 98=0@0"), none) << "the automation changes nothing here";
    for (const char* beat : {"1e18", "1e300", "9223372036854775807"})
        EXPECT_EQ(rendered(std::string("--automate 98=0@") + beat), none) << beat;
}

TEST(HostUser, ProgressStaysOutOfLogsUnlessAskedFor) {
    HostTempDir dir;
    const std::string in = dir / "in.wav";
    QxHostAudio audio;
    audio.channels = 2;
    audio.samples = hostTestSignal(44100, 2, 44100);
    std::string error;
    ASSERT_TRUE(QxHostAudioFile::write(in, audio, QxHostSampleFormat::pcm24, error)) << error;

    const ProgramRun plain =
        runProgram(dir, "render " + shellQuoted(in) + " " + shellQuoted(dir / "a.wav") + " --block 256");
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.err.find('\r'), std::string::npos) << plain.err;
    EXPECT_EQ(plain.err.find("rendering"), std::string::npos) << plain.err;
    EXPECT_NE(plain.err.find("wrote 44100 frames"), std::string::npos) << plain.err;

    const ProgramRun asked = runProgram(dir, "render " + shellQuoted(in) + " " + shellQuoted(dir / "b.wav") +
                                                 " --block 256 --progress");
    ASSERT_EQ(asked.exitCode, 0) << asked.err;
    EXPECT_EQ(asked.err.find('\r'), std::string::npos) << asked.err;
    std::string expected;
    for (int percent = 0; percent <= 100; percent += 10) {
        char line[64];
        std::snprintf(line, sizeof line, "tessaly2-host: rendering %3d%%\n", percent);
        expected += line;
    }
    EXPECT_EQ(asked.err.substr(0, expected.size()), expected) << asked.err;
}

TEST(HostUser, RelativeBundlePathsLoad) {
    HostTempDir dir;
    const std::filesystem::path bundle = QX_TEST_BUNDLE;
    const std::string folder = bundle.parent_path().string(), name = bundle.filename().string();
    const std::string err = dir / "stderr.txt";
    // dlopen would search the library path for the bare name
    const ProgramRun option = runIn(folder, "", "--bundle " + name + " describe", err);
    EXPECT_EQ(option.exitCode, 0) << option.err;
    EXPECT_NE(option.out.find("parameters (124)"), std::string::npos);
    const ProgramRun environment =
        runIn(bundle.parent_path().parent_path().string(), "TESSALY2_BUNDLE=Linux/" + name, "describe", err);
    EXPECT_EQ(environment.exitCode, 0) << environment.err;
    const ProgramRun missing = runIn(folder, "", "--bundle No" + name + " describe", err);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot open plug-in library 'No" + name + "': No such file or directory"),
              std::string::npos)
        << missing.err;
}

TEST(HostUser, StateShowDescribesWhatTheStateHolds) {
    HostTempDir dir;
    const auto state = builtState();
    ASSERT_FALSE(state.empty());
    writeFile(dir / "built.qxt2", state);

    const ProgramRun text = runProgram(dir, "state show " + shellQuoted(dir / "built.qxt2"));
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const std::vector<std::string> patterns = {
        "pattern 1: loop steps 1-8, step rate 1/4",
        " Delay On steps 1-4, steps 9-12",
        " Filter On steps 5-8 (Cutoff: sine LFO)",
        "pattern 3 (current): loop steps 1-8, step rate 1/4",
        " Crush On steps 13-16",
    };
    EXPECT_EQ(linesBetween(text.out, "pattern ", "MIDI controller assignments"), patterns) << text.out;
    const std::vector<std::string> assignments = {
        "MIDI controller assignments:",
        " CC 7: Filter - Cutoff, value; every pattern, every zone",
    };
    EXPECT_EQ(linesBetween(text.out, "MIDI controller assignments", "parameters away"), assignments)
        << text.out;
    const auto order = linesBetween(text.out, "effect order", "pattern ");
    ASSERT_EQ(order.size(), 15u) << text.out;
    EXPECT_EQ(order[1], " 1. Level lane 14 On");
    EXPECT_EQ(order[5], " 5. Phaser lane 10 Off");
    EXPECT_EQ(order[14], " 14. Looper A lane 1 On");
    EXPECT_NE(text.out.find("current pattern 3,"), std::string::npos) << text.out;

    const ProgramRun json = runProgram(dir, "state show --json " + shellQuoted(dir / "built.qxt2"));
    ASSERT_EQ(json.exitCode, 0) << json.err;
    Json d;
    ASSERT_TRUE(JsonReader(json.out).read(d)) << json.out;
    EXPECT_EQ(d["current_pattern"].number(), 3);
    EXPECT_EQ(d["tempo"].number(), 120);
    ASSERT_EQ(d["effect_order"].size(), 14u);
    EXPECT_EQ(d["effect_order"][0]["effect"].text(), "Level");
    EXPECT_EQ(d["effect_order"][4]["effect"].text(), "Phaser");
    EXPECT_FALSE(d["effect_order"][4]["on"].truth());
    EXPECT_TRUE(d["effect_order"][5]["on"].truth());
    const Json& p = d["patterns"];
    ASSERT_EQ(p.size(), 2u) << json.out;
    EXPECT_EQ(p[0]["pattern"].number(), 1);
    EXPECT_FALSE(p[0]["current"].truth());
    EXPECT_EQ(p[0]["loop"]["last_step"].number(), 8);
    ASSERT_EQ(p[0]["lanes"].size(), 2u);
    EXPECT_EQ(p[0]["lanes"][0]["effect"].text(), "Delay");
    ASSERT_EQ(p[0]["lanes"][0]["zones"].size(), 2u);
    EXPECT_EQ(p[0]["lanes"][0]["zones"][1]["first_step"].number(), 9);
    EXPECT_EQ(p[0]["lanes"][0]["zones"][1]["last_step"].number(), 12);
    EXPECT_EQ(p[0]["lanes"][0]["zones"][0]["modes"].size(), 0u);
    EXPECT_EQ(p[0]["lanes"][1]["lane"].number(), 9);
    EXPECT_EQ(p[0]["lanes"][1]["zones"][0]["modes"][0]["parameter"].text(), "Cutoff");
    EXPECT_EQ(p[0]["lanes"][1]["zones"][0]["modes"][0]["mode"].text(), "sine LFO");
    EXPECT_EQ(p[1]["pattern"].number(), 3);
    EXPECT_TRUE(p[1]["current"].truth());
    ASSERT_EQ(p[1]["lanes"].size(), 1u);
    EXPECT_EQ(p[1]["lanes"][0]["effect"].text(), "Crush");
    EXPECT_EQ(p[1]["lanes"][0]["zones"][0]["first_step"].number(), 13);
    const Json& a = d["midi_assignments"];
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0]["controller"].number(), 7);
    EXPECT_EQ(a[0]["target"].text(), "Filter - Cutoff");
    EXPECT_EQ(a[0]["setting"].text(), "value");
    EXPECT_EQ(a[0]["pattern"].text(), "every pattern");
}

// The editor's preset browser loads files through the plug-in object, not the host's chunk path;
// its refusals keep their reason the same way.
TEST(HostUser, RefusedPresetFilesKeepTheirReason) {
    HostTempDir dir;
    const auto state = builtState();
    ASSERT_GT(state.size(), 40u);
    auto newer = state;
    newer[4] = 25; // word 1: the preset version
    writeFile(dir / "newer.qxt2", newer);
    auto cut = state;
    cut.resize(state.size() - 40);
    writeFile(dir / "cut.qxt2", cut);
    writeFile(dir / "good.qxt2", state);

    auto client = std::make_unique<QxUniClient>(silentHost, 0, false);
    const struct {
        const char* file;
        std::string reason;
    } cases[] = {
        {"newer.qxt2", "made by a newer version (preset version 25, this one reads up to 24)"},
        {"cut.qxt2", "cut short: its header counts " + std::to_string(state.size() / 4) + " words (" +
                         std::to_string(state.size()) + " bytes), the data holds " +
                         std::to_string(cut.size() / 4)},
        {"missing.qxt2", "cannot read '" + dir / "missing.qxt2" + "'"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(client->load((dir / c.file).c_str(), true)) << c.file;
        EXPECT_NE(client->getLoadRefusal().find(c.reason), std::string::npos) << client->getLoadRefusal();
    }
    EXPECT_TRUE(client->load((dir / "good.qxt2").c_str(), true));
    EXPECT_EQ(client->getLoadRefusal(), "");
    EXPECT_EQ(client->engine.playingPattern(), 2);
}

// ---- every writer of the programs against destinations it must not harm ----

namespace {

namespace fs = std::filesystem;

constexpr uid_t kSelf = uid_t(-1);

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct WriterRun {
    int exitCode = -1; // -1: no normal exit
    std::string err;
    bool signalled = false; // the signal reached the program while its temporary was there
};

// Starts `argv` with stdout to /dev/null and stderr to `errFile`, as `user` (kSelf: the test's own
// user), under a file-size limit when `limit` is not 0. SIGXFSZ keeps its default: the program
// itself must turn it into a failed write.
pid_t startWriter(const std::vector<std::string>& argv, const std::string& errFile, uid_t user,
                  rlim_t limit) {
    std::vector<std::string> copy(argv);
    std::vector<char*> args;
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    signal(SIGXFSZ, SIG_DFL);
    const int out = open("/dev/null", O_WRONLY);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    if (user != kSelf && !becomeUser(user)) _exit(126);
    const rlimit size{limit, limit};
    if (limit && setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(126);
    execv(args[0], args.data());
    _exit(127);
}

// The programs and the bundle the writers run, as `user` may reach them: copies side by side in a
// folder every user may enter, as the build tree's folders may be closed to that user. The test's
// own user runs the build's own.
class ProgramsFor {
public:
    explicit ProgramsFor(uid_t user) : user(user) {
        if (user == kSelf) return;
        copies.emplace(user);
        const std::string bundle =
            fs::path(QX_TEST_BUNDLE).parent_path().parent_path().parent_path().string();
        const std::string bundleCopy = copies->add(bundle);
        moved = {{QX_HOST_PROGRAM, copies->add(QX_HOST_PROGRAM)},
                 {QX_DEMO_STATE_PROGRAM, copies->add(QX_DEMO_STATE_PROGRAM)},
                 {QX_TEST_BUNDLE, bundleCopy + std::string(QX_TEST_BUNDLE).substr(bundle.size())}};
    }
    // Why there are no copies to run ("" when there are, or none are needed).
    std::string whyNoCopies() const { return copies ? copies->why() : ""; }
    // Why the user cannot start the programs ("could not run ... as user N: ..."), "" when it can.
    std::string whyCannotRun() const {
        std::string why;
        for (const char* program : {QX_HOST_PROGRAM, QX_DEMO_STATE_PROGRAM})
            if (copies && why.empty()) why = copies->whyCannotRun(at(program));
        return why;
    }
    // The arguments as `who` runs them: the copies in place of the build's own for the user.
    std::vector<std::string> forUser(uid_t who, std::vector<std::string> argv) const {
        if (who == user)
            for (std::string& a : argv) a = at(a);
        return argv;
    }

private:
    std::string at(const std::string& path) const {
        for (const auto& [from, to] : moved)
            if (path == from) return to;
        return path;
    }
    uid_t user;
    std::optional<CopiesForUser> copies;
    std::vector<std::pair<std::string, std::string>> moved;
};

// Runs the writer; with `signal`, the program is stopped the moment a temporary appears in
// `folder`, and the signal delivered while it is stopped, so that it lands during the write.
WriterRun runWriter(const std::vector<std::string>& argv, const std::string& folder, uid_t user,
                    rlim_t limit = 0, int signal = 0) {
    WriterRun run;
    const std::string errFile = folder + "/../stderr-" + fs::path(folder).filename().string();
    const int watch = signal ? inotify_init1(IN_NONBLOCK | IN_CLOEXEC) : -1;
    if (watch >= 0) inotify_add_watch(watch, folder.c_str(), IN_CREATE);
    const pid_t pid = startWriter(argv, errFile, user, limit);
    int status = 0;
    for (bool done = false; !done;) {
        if (watch < 0 || run.signalled) {
            done = waitpid(pid, &status, 0) == pid || true;
            continue;
        }
        pollfd p{watch, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string name = event->len ? event->name : "";
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (run.signalled || name.find(".tmp-") == std::string::npos) continue;
                kill(pid, SIGSTOP);
                if (fs::exists(folder + "/" + name)) {
                    kill(pid, signal);
                    run.signalled = true;
                }
                kill(pid, SIGCONT);
            }
        }
        if (!run.signalled && waitpid(pid, &status, WNOHANG) == pid) done = true;
    }
    if (watch >= 0) close(watch);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errFile, std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(in), {});
    in.close();
    std::remove(errFile.c_str());
    return run;
}

std::vector<std::string> namesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void giveTo(const std::string& path, uid_t user) {
    if (user != kSelf) EXPECT_EQ(lchown(path.c_str(), user, gid_t(user)), 0) << path;
}

struct Writer {
    const char* name;
    const char* extension;
    const char* input; // a file it reads, which OUT may not be ("" for none)
    std::vector<std::string> (*arguments)(const std::string& folder, const std::string& out);
};

const Writer kWriters[] = {
    {"render", ".wav", "in.wav",
     [](const std::string& f, const std::string& out) {
         return std::vector<std::string>{QX_HOST_PROGRAM, "--bundle",     QX_TEST_BUNDLE,
                                         "render",        f + "/in.wav",  out,
                                         "--state",       f + "/in.qxt2", "--quiet"};
     }},
    {"state save", ".qxt2", "in.qxt2",
     [](const std::string& f, const std::string& out) {
         return std::vector<std::string>{QX_HOST_PROGRAM, "--bundle",     QX_TEST_BUNDLE,
                                         "state",         "save",         out,
                                         "--state",       f + "/in.qxt2", "--quiet"};
     }},
    {"screenshot", ".png", "in.qxt2",
     [](const std::string& f, const std::string& out) {
         return std::vector<std::string>{QX_HOST_PROGRAM, "--bundle",     QX_TEST_BUNDLE, "screenshot", out,
                                         "--state",       f + "/in.qxt2", "--quiet"};
     }},
    {"tessaly2-demo-state", ".qxt2", "",
     [](const std::string&, const std::string& out) {
         return std::vector<std::string>{QX_DEMO_STATE_PROGRAM, out};
     }},
};

enum class Place {
    sameAsInput,
    readOnly,
    othersInSticky,
    danglingLink,
    linkLoop,
    longName,
    missingFolder,
    sizeLimit,
    fullDisk,
    interrupt,
    terminate,
    hangUp,
    plantedLink,
    othersInOwnSticky,
    appendOnly,
    othersGroupFile
};

struct PlaceCase {
    Place place;
    const char* name;
    int exitCode; // for an unprivileged user; root where it differs (-2: as for the user)
    int rootExitCode;
    const char* message; // in the one line of a failure
};

const PlaceCase kPlaces[] = {
    {Place::sameAsInput, "the same file as an input", 1, -2, "is the same file as "},
    {Place::readOnly, "a read-only file", 1, 0, "you may not write it (Permission denied)"},
    {Place::othersInSticky, "another user's file in a sticky folder", 1, -2,
     "it belongs to another user in a shared folder"},
    {Place::danglingLink, "a link to a file not there yet", 0, -2, ""},
    {Place::linkLoop, "a link loop", 1, -2, "its links lead round in a circle"},
    {Place::longName, "a 250-byte name", 0, -2, ""},
    {Place::missingFolder, "a missing folder", 1, -2, "does not exist"},
    {Place::sizeLimit, "a file-size limit", 1, -2, "File too large"},
    {Place::fullDisk, "a full file system", 1, -2, "No space left on device"},
    {Place::interrupt, "SIGINT during the write", 128 + SIGINT, -2, nullptr},
    {Place::terminate, "SIGTERM during the write", 128 + SIGTERM, -2, nullptr},
    {Place::hangUp, "SIGHUP during the write", 128 + SIGHUP, -2, nullptr},
    {Place::plantedLink, "another user's link in a sticky folder", 1, -2, "it is not followed"},
    {Place::othersInOwnSticky, "another user's file in the writer's own sticky folder", 1, -2,
     "it belongs to another user in a shared folder"},
    {Place::appendOnly, "an append-only file", 1, -2, "it is append-only"},
    {Place::othersGroupFile, "another user's file the group may write, with a second name", 0, -2, ""},
};

// The places only root can make (other users' files, attributes of a file, file systems).
bool needsRoot(Place place) {
    return place == Place::othersInSticky || place == Place::fullDisk || place == Place::plantedLink ||
           place == Place::othersInOwnSticky || place == Place::appendOnly || place == Place::othersGroupFile;
}

// Whether `body` held inside a mount namespace of its own (for a small full file system); 2 when
// no such namespace could be made.
int inOwnMounts(const std::function<bool()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(2);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every writer against every place, as `user`: the old file byte for byte as it was, no temporary
// left, one line that says why, and the exit code.
void writeEverywhere(uid_t user) {
    HostTempDir dir;
    const bool root = geteuid() == 0;
    const std::string in = dir / "in.wav";
    QxHostAudio audio;
    audio.channels = 2;
    audio.samples = hostTestSignal(22050, 2, 44100);
    std::string error;
    ASSERT_TRUE(QxHostAudioFile::write(in, audio, QxHostSampleFormat::pcm24, error)) << error;
    const States states = bundleStates();
    ASSERT_FALSE(states.compressed.empty());
    const std::string old = "the file as it was before the write\n";
    if (user != kSelf) fs::permissions(dir.path, fs::perms::all);
    const ProgramsFor programs(user);
    if (!programs.whyNoCopies().empty()) GTEST_SKIP() << programs.whyNoCopies();
    if (const std::string why = programs.whyCannotRun(); !why.empty()) FAIL() << why;

    int count = 0;
    for (const Writer& w : kWriters) {
        for (const PlaceCase& c : kPlaces) {
            if (c.place == Place::sameAsInput && !*w.input) continue;
            // another user's file and a file system of its own need root
            if (needsRoot(c.place) && !root) continue;
            // under the sanitizers the shared folders and kept files go through one writer: the
            // others share its way there
            const bool sharedFolderCase = c.place == Place::plantedLink ||
                                          c.place == Place::othersInOwnSticky ||
                                          c.place == Place::appendOnly || c.place == Place::othersGroupFile;
            if (sharedFolderCase && !qx::test::kFullRenderTables && std::string(w.name) != "state save")
                continue;
            const std::string what = std::string(w.name) + " into " + c.name;
            const std::string folder = dir / ("case" + std::to_string(count++));
            fs::create_directory(folder);
            giveTo(folder, user);
            fs::copy_file(in, folder + "/in.wav");
            writeFile(folder + "/in.qxt2", states.compressed);
            giveTo(folder + "/in.wav", user);
            giveTo(folder + "/in.qxt2", user);
            std::string out = folder + "/out" + w.extension, kept = out; // kept: the file that must stay
            auto oldFile = [&](const std::string& path) {
                writeText(path, old);
                giveTo(path, user);
            };
            switch (c.place) {
            case Place::sameAsInput:
                out = kept = folder + "/" + w.input;
                break;
            case Place::readOnly:
                oldFile(out);
                fs::permissions(out, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                break;
            case Place::othersInSticky:
                fs::create_directory(folder + "/shared");
                fs::permissions(folder + "/shared", fs::perms::all | fs::perms::sticky_bit);
                EXPECT_EQ(chown((folder + "/shared").c_str(), 4243, 4243), 0);
                out = kept = folder + "/shared/out" + w.extension;
                writeText(out, old);
                fs::permissions(out, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                                        fs::perms::others_exec));
                EXPECT_EQ(chown(out.c_str(), 4242, 4242), 0);
                break;
            case Place::danglingLink:
                fs::create_directory(folder + "/renders");
                giveTo(folder + "/renders", user);
                fs::create_symlink(std::string("renders/final") + w.extension, out);
                giveTo(out, user);
                kept = folder + "/renders/final" + w.extension;
                break;
            case Place::linkLoop:
                fs::create_symlink(std::string("loop") + w.extension, out);
                fs::create_symlink(std::string("out") + w.extension, folder + "/loop" + w.extension);
                kept = "";
                break;
            case Place::longName:
                out = kept = folder + "/" + std::string(250 - std::strlen(w.extension), 'n') + w.extension;
                break;
            case Place::missingFolder:
                out = folder + "/none/out" + w.extension;
                kept = "";
                break;
            case Place::plantedLink:
            case Place::othersInOwnSticky:
                // a sticky folder everyone may write, of the writer's own (as /tmp is root's)
                fs::create_directory(folder + "/shared");
                fs::permissions(folder + "/shared", fs::perms::all | fs::perms::sticky_bit);
                giveTo(folder + "/shared", user);
                out = folder + "/shared/out" + w.extension;
                if (c.place == Place::plantedLink) {
                    kept = folder + "/victim" + w.extension;
                    oldFile(kept);
                    fs::create_symlink(kept, out);
                } else {
                    kept = out;
                    writeText(out, old);
                    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write |
                                             fs::perms::group_read | fs::perms::group_write |
                                             fs::perms::others_read | fs::perms::others_write);
                }
                EXPECT_EQ(lchown(out.c_str(), 4242, 4242), 0);
                break;
            case Place::appendOnly:
                oldFile(out);
                if (std::system(("chattr +a " + shellQuoted(out) + " 2>/dev/null").c_str()) != 0) continue;
                break;
            case Place::othersGroupFile:
                // another user's file and folder that the writer's group may write
                writeText(out, old);
                fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                         fs::perms::group_write);
                fs::create_hard_link(out, folder + "/second-name");
                EXPECT_EQ(chown(out.c_str(), 4242, user == kSelf ? getegid() : gid_t(user)), 0);
                EXPECT_EQ(chown(folder.c_str(), 4242, user == kSelf ? getegid() : gid_t(user)), 0);
                fs::permissions(folder, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                                            fs::perms::others_exec);
                break;
            default:
                oldFile(out);
            }
            const auto argv = programs.forUser(user, w.arguments(folder, out));
            const auto names = namesOf(folder);
            const std::string before = kept.empty() || !fs::exists(kept) ? "" : fileText(kept);
            const int expected = root && user == kSelf && c.rootExitCode != -2 ? c.rootExitCode : c.exitCode;

            auto check = [&](const WriterRun& run, const std::string& where,
                             const std::vector<std::string>& names) {
                bool held = true;
                auto expect = [&](bool condition, const std::string& failure) {
                    if (!condition) {
                        ADD_FAILURE() << what << ": " << failure << "\n" << run.err;
                        held = false;
                    }
                };
                expect(run.exitCode == expected, "exit " + std::to_string(run.exitCode));
                if (expected == 0) {
                    expect(fs::exists(kept) && fileText(kept).size() > 100, "nothing written");
                    expect(run.err.empty(), "said something");
                    if (c.place == Place::danglingLink) expect(fs::is_symlink(out), "the link was replaced");
                    if (c.place == Place::othersGroupFile) {
                        struct stat st {};
                        expect(stat(out.c_str(), &st) == 0 && st.st_uid == 4242,
                               "the file changed its owner");
                        expect(fileText(folder + "/second-name") == fileText(out),
                               "its second name kept the old");
                    }
                    return held;
                }
                if (!kept.empty()) expect(fileText(kept) == before, "the old file changed");
                expect(namesOf(where) == names, "left a temporary or changed the folder");
                if (c.message) {
                    expect(std::count(run.err.begin(), run.err.end(), '\n') == 1, "not one line");
                    expect(run.err.find(c.message) != std::string::npos, "not the reason");
                }
                return held;
            };
            if (c.place == Place::fullDisk) {
                const int ran = inOwnMounts([&] {
                    // a small file system holding the old file, with no room for more
                    const std::string small = folder + "/disk";
                    fs::create_directory(small);
                    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0) return false;
                    giveTo(small, user);
                    out = small + "/out" + w.extension;
                    kept = out;
                    oldFile(out);
                    if (FILE* fill = std::fopen((small + "/filler").c_str(), "wb")) {
                        std::vector<char> block(4096, 'f');
                        while (std::fwrite(block.data(), 1, block.size(), fill) == block.size() &&
                               !std::fflush(fill)) {
                        }
                        std::fclose(fill);
                    }
                    const auto smallNames = namesOf(small);
                    const WriterRun run =
                        runWriter(programs.forUser(user, w.arguments(folder, out)), small, user);
                    return check(run, small, smallNames);
                });
                EXPECT_EQ(ran, 0) << what;
                continue;
            }
            const int signal = c.place == Place::interrupt   ? SIGINT
                               : c.place == Place::terminate ? SIGTERM
                               : c.place == Place::hangUp    ? SIGHUP
                                                             : 0;
            WriterRun run;
            // a run the signal missed (the write was over before the program could be stopped) is
            // tried again
            for (int attempt = 0; attempt < 5; ++attempt) {
                run = runWriter(argv, folder, user, c.place == Place::sizeLimit ? 1024 : 0, signal);
                if (!signal || run.signalled) break;
                writeText(kept, old);
            }
            if (signal) EXPECT_TRUE(run.signalled) << what;
            check(run, folder, names);
            if (c.place == Place::appendOnly) (void)!std::system(("chattr -a " + shellQuoted(out)).c_str());
        }
    }
}

} // namespace

TEST(HostUser, WritersKeepWhatTheyMayNotReplace) {
    writeEverywhere(kSelf);
}

// As an unprivileged user (nobody, when the tests run as root).
TEST(HostUser, WritersKeepWhatAnotherUserMayNotReplace) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    writeEverywhere(65534);
}

namespace {

// The writer's output when its OUT is a pipe to the test: the bytes that came through, the exit
// code and stderr.
struct PipedRun {
    std::string bytes;
    WriterRun run;
};

PipedRun runIntoPipe(std::vector<std::string> argv, const std::string& folder) {
    std::string command;
    for (const std::string& a : argv) command += shellQuoted(a) + " ";
    const std::string errFile = folder + "/../stderr-piped";
    PipedRun piped;
    FILE* out = popen((command + "2>" + shellQuoted(errFile)).c_str(), "r");
    if (!out) return piped;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) piped.bytes.append(buffer, n);
    const int status = pclose(out);
    piped.run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    piped.run.err = fileText(errFile);
    std::remove(errFile.c_str());
    return piped;
}

void expectOneLine(const WriterRun& run, int exitCode, const std::string& reason, const std::string& what) {
    EXPECT_EQ(run.exitCode, exitCode) << what << "\n" << run.err;
    if (exitCode == 0) {
        EXPECT_EQ(run.err, "") << what;
        return;
    }
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << what << "\n" << run.err;
    EXPECT_NE(run.err.find(reason), std::string::npos) << what << "\n" << run.err;
}

} // namespace

// Pipes, FIFOs and devices are written in place, as before the writer learnt to replace files:
// "/dev/stdout" (a link to /proc/self/fd/1, which reads "pipe:[N]") was no file, a FIFO no
// process read held every writer for ever, and the plug-in bundle itself could be written over.
// A render, whose header is finished at the start, is refused before it starts where OUT cannot
// seek.
TEST(HostUser, WritersWritePipesAndDevicesInPlace) {
    HostTempDir dir;
    const std::string in = dir / "in.wav";
    QxHostAudio audio;
    audio.channels = 2;
    audio.samples = hostTestSignal(4410, 2, 44100);
    std::string error;
    ASSERT_TRUE(QxHostAudioFile::write(in, audio, QxHostSampleFormat::pcm24, error)) << error;
    const States states = bundleStates();
    int count = 0;
    for (const Writer& w : kWriters) {
        const bool seeks = std::string(w.name) == "render";
        // under the sanitizers, the writer that seeks (refused before it starts) and one that does not
        if (!qx::test::kFullRenderTables && !seeks && std::string(w.name) != "state save") continue;
        const std::string folder = dir / ("case" + std::to_string(count++)),
                          out = folder + "/out" + w.extension;
        fs::create_directory(folder);
        fs::copy_file(in, folder + "/in.wav");
        writeFile(folder + "/in.qxt2", states.compressed);
        const std::string what = w.name;

        // /dev/stdout, under a name with the writer's extension
        fs::create_symlink("/dev/stdout", out);
        const PipedRun piped = runIntoPipe(w.arguments(folder, out), folder);
        expectOneLine(piped.run, seeks ? 1 : 0, "it is a pipe", what + " into /dev/stdout");
        EXPECT_EQ(piped.bytes.size() > 100, !seeks) << what << ": " << piped.bytes.size() << " bytes";
        fs::remove(out);

        // a FIFO no process reads: the writer ends by itself
        ASSERT_EQ(mkfifo(out.c_str(), 0666), 0);
        expectOneLine(runWriter(w.arguments(folder, out), folder, kSelf), 1,
                      seeks ? "it is a pipe" : "no process reads", what + " into a FIFO without a reader");
        fs::remove(out);
        // one that is read, and a device that can seek: once suffices, the way in is the same
        if (std::string(w.name) != "state save") continue;
        ASSERT_EQ(mkfifo(out.c_str(), 0666), 0);
        // the test's read end is open before the writer starts; a state fits the pipe's buffer
        const int reader = open(out.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        const WriterRun run = runWriter(w.arguments(folder, out), folder, kSelf);
        std::string heard;
        char buffer[4096];
        for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) heard.append(buffer, size_t(n));
        close(reader);
        expectOneLine(run, 0, "", what + " into a FIFO with a reader");
        EXPECT_GT(heard.size(), 100u) << what;
        fs::remove(out);
        fs::create_symlink("/dev/null", out);
        expectOneLine(runWriter(w.arguments(folder, out), folder, kSelf), 0, "", what + " into /dev/null");
        EXPECT_TRUE(fs::is_symlink(out));
        fs::remove(out);
    }
    // the bundle the command loads, named by --bundle and by TESSALY2_BUNDLE (a render's OUT is
    // audio by its name)
    for (const Writer& w : kWriters) {
        const std::string folder = dir / ("bundle" + std::to_string(count++)), what = w.name;
        fs::create_directory(folder);
        writeFile(folder + "/in.qxt2", states.compressed);
        if (std::string(w.arguments(folder, "")[1]) != "--bundle" || std::string(w.name) == "render")
            continue;
        // refused before it is loaded: any file stands for it
        const std::string bundle = folder + "/Tessaly2.so", original = "the plug-in's code";
        writeText(bundle, original);
        auto argv = w.arguments(folder, bundle);
        argv[2] = bundle;
        expectOneLine(runWriter(argv, folder, kSelf), 1, "is the same file as --bundle",
                      what + " over --bundle");
        argv.erase(argv.begin() + 1, argv.begin() + 3);
        setenv("TESSALY2_BUNDLE", bundle.c_str(), 1);
        expectOneLine(runWriter(argv, folder, kSelf), 1, "is the same file as the plug-in bundle",
                      what + " over $TESSALY2_BUNDLE");
        unsetenv("TESSALY2_BUNDLE");
        EXPECT_TRUE(fileText(bundle) == original) << what;
    }
}

// `edit` opened its window on a state file it could not save, and only Control+C ended it.
TEST(HostUser, EditChecksItsStateFileBeforeTheWindow) {
    HostTempDir dir;
    const std::string readOnly = dir / "read-only.qxt2";
    writeFile(readOnly, bundleStates().compressed);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir.path, fs::perms::all);
    const ProgramsFor other(geteuid() == 0 ? uid_t(65534) : kSelf);
    if (!other.whyNoCopies().empty()) GTEST_SKIP() << other.whyNoCopies();
    if (const std::string why = other.whyCannotRun(); !why.empty()) FAIL() << why;
    const struct {
        std::string path;
        uid_t user;
        const char* reason;
    } cases[] = {
        {dir / "none/edit.qxt2", kSelf, "does not exist"},
        {dir / "folder.qxt2/", kSelf, "it is a folder"},
        {readOnly, geteuid() == 0 ? uid_t(65534) : kSelf, "you may not write it"},
        {"/dev/fd/99", kSelf, "descriptor 99 is not open"},
    };
    for (const auto& c : cases) {
        const auto run =
            runWriter(other.forUser(c.user, {QX_HOST_PROGRAM, "--bundle", QX_TEST_BUNDLE, "edit", c.path}),
                      dir.path.string(), c.user);
        expectOneLine(run, 1, c.reason, "edit " + c.path);
    }
}

// Memory running out ended screenshot and tessaly2-demo-state with an uncaught std::bad_alloc
// (abort, exit 134), and a render whose audio thread found no room for its stack with an uncaught
// std::system_error; at every limit each writer ends by itself with one line or its output.
TEST(HostUser, WritersEndWithOneLineWhenMemoryRunsOut) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own memory needs more address space than the limits leave";
#endif
    HostTempDir dir;
    const std::string in = dir / "in.wav";
    QxHostAudio audio;
    audio.channels = 2;
    audio.samples = hostTestSignal(4410, 2, 44100);
    std::string error;
    ASSERT_TRUE(QxHostAudioFile::write(in, audio, QxHostSampleFormat::pcm24, error)) << error;
    writeFile(dir / "in.qxt2", bundleStates().compressed);
    for (const Writer& w : kWriters) {
        for (const rlim_t megabytes : {50, 80, 100}) {
            const std::string what = std::string(w.name) + " under " + std::to_string(megabytes) + " MB";
            const std::string out = dir / (std::string("out") + w.extension), errFile = dir / "stderr";
            auto argv = w.arguments(dir.path.string(), out);
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            const pid_t pid = fork();
            if (pid == 0) {
                const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                const rlimit space{megabytes << 20, megabytes << 20};
                if (err < 0 || dup2(err, 2) < 0 || setrlimit(RLIMIT_AS, &space) != 0) _exit(126);
                execv(args[0], args.data());
                _exit(127);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            const std::string err = fileText(errFile);
            ASSERT_TRUE(WIFEXITED(status)) << what << ": signal " << WTERMSIG(status) << "\n" << err;
            const int code = WEXITSTATUS(status);
            EXPECT_TRUE(code == 0 || code == 1) << what << ": exit " << code << "\n" << err;
            EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 1) << what << "\n" << err;
            EXPECT_EQ(err.find("terminate"), std::string::npos) << what << "\n" << err;
            for (const auto& entry : fs::directory_iterator(dir.path))
                EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << what;
            fs::remove(out);
        }
    }
}

namespace {

// The writers a table runs: all of them in the Release build, `state save` (and `render`, where
// the case differs for a format finished at its start) under the sanitizers.
bool runsHere(const Writer& w, bool withRender) {
    const std::string name = w.name;
    return qx::test::kFullRenderTables || name == "state save" || (withRender && name == "render");
}

std::string shellWords(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& a : argv) line += shellQuoted(a) + " ";
    return line;
}

// Runs `script` with sh in `folder`: its stdout and exit code, and the file `err` as stderr.
struct ShellRun {
    std::string out;
    WriterRun run;
};

ShellRun runShell(const std::string& folder, const std::string& script) {
    ShellRun shell;
    FILE* pipe = popen(("cd " + shellQuoted(folder) + " && { " + script + " ; } 2>../err").c_str(), "r");
    if (!pipe) return shell;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) shell.out.append(buffer, n);
    const int status = pclose(pipe);
    shell.run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    shell.run.err = fileText(folder + "/../err");
    std::remove((folder + "/../err").c_str());
    return shell;
}

// A folder with the writers' inputs, and the size of what `w` writes there (made once into ref).
struct WriterFolder {
    std::string folder;
    std::string reference; // what the writer writes, as a file
};

WriterFolder writerFolder(const HostTempDir& dir, const Writer& w, const std::string& name,
                          const std::string& in, const std::vector<uint8_t>& state) {
    WriterFolder made{dir / name, {}};
    fs::create_directory(made.folder);
    fs::copy_file(in, made.folder + "/in.wav");
    writeFile(made.folder + "/in.qxt2", state);
    const std::string ref = dir / (name + "-ref" + w.extension);
    const WriterRun run = runWriter(w.arguments(made.folder, ref), made.folder, kSelf);
    EXPECT_EQ(run.exitCode, 0) << w.name << ": " << run.err;
    made.reference = fileText(ref);
    return made;
}

// Whether `bytes` are what the writer writes: the same bytes, or for a render the same audio (its
// header holds the time it was written).
bool sameOutput(const Writer& w, const std::string& bytes, const std::string& reference,
                const std::string& scratch) {
    if (std::string(w.name) != "render") return bytes == reference;
    writeText(scratch + ".wav", bytes);
    writeText(scratch + "-ref.wav", reference);
    QxHostAudio a, b;
    std::string error;
    return bytes.size() == reference.size() && QxHostAudioFile::read(scratch + ".wav", a, error) &&
           QxHostAudioFile::read(scratch + "-ref.wav", b, error) && a.samples == b.samples;
}

} // namespace

// "/dev/stdout" that led to a regular file was replaced by a rename: `>>` lost what the shell
// had written before and after, and standard output on an unlinked file got nothing while a new
// file "b (deleted)" appeared. Such names are the caller's descriptor, written at its offset with
// its flags; a render's header is finished in the content before it is written there.
TEST(HostUser, WritersWriteTheCallersDescriptorThrough) {
    HostTempDir dir;
    const std::string in = dir / "in.wav";
    QxHostAudio audio;
    audio.channels = 2;
    audio.samples = hostTestSignal(4410, 2, 44100);
    std::string error;
    ASSERT_TRUE(QxHostAudioFile::write(in, audio, QxHostSampleFormat::pcm24, error)) << error;
    const States states = bundleStates();
    int count = 0;
    for (const Writer& w : kWriters) {
        if (!runsHere(w, false)) continue;
        const bool render = std::string(w.name) == "render";
        const WriterFolder f = writerFolder(dir, w, "case" + std::to_string(count++), in, states.compressed);
        const std::string ext = w.extension, size = std::to_string(f.reference.size());
        for (const auto& [name, target] : {std::pair<std::string, std::string>{"std", "/dev/stdout"},
                                           {"fd7", "/dev/fd/7"},
                                           {"fd0", "/dev/fd/0"},
                                           {"self", "/proc/self/fd/1"},
                                           {"self01", "/proc/self/fd/01"}})
            fs::create_symlink(target, f.folder + "/" + name + ext);
        auto writer = [&](const std::string& out) {
            return shellWords(w.arguments(f.folder, f.folder + "/" + out + ext));
        };
        const auto before = namesOf(f.folder);
        const struct {
            const char* what;
            std::string script;
            std::string file;       // the file the content went to, with what came before and after
            std::string head, tail; // the shell's own lines around the content there
            int exitCode;
            const char* reason;
        } cases[] = {
            {">> with lines before and after",
             "printf 'before\\n' > ../a; { echo header; " + writer("std") + "; echo footer; } >> ../a",
             dir / "a", "before\nheader\n", "footer\n", 0, ""},
            {"> a file", writer("std") + " > ../a", dir / "a", "", "", 0, ""},
            {"/proc/self/fd/1 as > a file", writer("self") + " > ../a", dir / "a", "", "", 0, ""},
            {"an unlinked file", "exec 3<>b; rm b; " + writer("std") + " >&3 && cat /dev/fd/3 > ../a",
             dir / "a", "", "", 0, ""},
            {"a pipe", writer("std") + " | cat > ../a", dir / "a", "", "", 0, render ? "it is a pipe" : ""},
            {"a descriptor not open", writer("fd7"), "", "", "", 1, "descriptor 7 is not open"},
            {"a descriptor open only to read", writer("fd0") + " < in.qxt2", "", "", "", 1,
             "descriptor 0 is not open for writing"},
            // its own number in /proc is not getpid() there (as root: a PID namespace needs it)
            {">> from a PID namespace that sees the outer /proc",
             "printf 'before\\n' > ../a; { echo header; " +
                 std::string(geteuid() == 0 ? "unshare --pid --fork " : "") + writer("std") +
                 "; echo footer; } >> ../a",
             dir / "a", "before\nheader\n", "footer\n", 0, ""},
            // no name the kernel gives a descriptor
            {"/proc/self/fd/01", writer("self01") + " > ../a", dir / "a", "", "", 1,
             "No such file or directory"},
        };
        // under the sanitizers, the cases that each take another way through the writer
        const std::set<std::string> brief = {
            ">> with lines before and after", "an unlinked file", "a descriptor not open",
            ">> from a PID namespace that sees the outer /proc", "/proc/self/fd/01"};
        for (const auto& c : cases) {
            if (!qx::test::kFullRenderTables && !brief.count(c.what)) continue;
            const std::string what = std::string(w.name) + " into " + c.what;
            const ShellRun shell = runShell(f.folder, c.script);
            // a refused render ends the pipe's writer, not the pipe
            const bool refused = *c.reason != 0;
            if (std::string(c.what) != "a pipe")
                expectOneLine(shell.run, c.exitCode, c.reason, what);
            else if (refused)
                EXPECT_NE(shell.run.err.find(c.reason), std::string::npos) << what << "\n" << shell.run.err;
            else
                EXPECT_EQ(shell.run.err, "") << what;
            EXPECT_EQ(namesOf(f.folder), before) << what;
            if (c.file.empty()) continue;
            const std::string got = fileText(c.file);
            if (refused) {
                EXPECT_EQ(got, "") << what;
                continue;
            }
            const bool framed = got.size() >= c.head.size() + c.tail.size() && got.rfind(c.head, 0) == 0 &&
                                got.compare(got.size() - c.tail.size(), c.tail.size(), c.tail) == 0;
            EXPECT_TRUE(framed) << what << ": " << got.size() << " bytes";
            if (framed)
                EXPECT_TRUE(sameOutput(w,
                                       got.substr(c.head.size(), got.size() - c.head.size() - c.tail.size()),
                                       f.reference, dir / "scratch"))
                    << what << ": " << got.size() << " bytes, " << size << " written alone";
            fs::remove(c.file);
        }
    }
}

namespace {

// Starts the writer with the test hook that stops it after the copy's first write, sends
// `signal` while it is stopped there and lets it go on: the signal lands during the copy. With
// `sizeThen`, a size limit set meanwhile makes the rest of the copy fail.
WriterRun signalDuringTheCopy(const std::vector<std::string>& argv, const std::string& folder, int signal,
                              rlim_t sizeThen = 0) {
    setenv("TESSALY2_TEST_STOP_IN_COPY", "1", 1);
    const std::string errFile = folder + "/../stderr-copy";
    const pid_t pid = startWriter(argv, errFile, kSelf, 0);
    unsetenv("TESSALY2_TEST_STOP_IN_COPY");
    WriterRun run;
    int status = 0;
    while (waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status)) {
        run.signalled = true;
        kill(pid, signal);
        const rlimit size{sizeThen, sizeThen};
        if (sizeThen && prlimit(pid, RLIMIT_FSIZE, &size, nullptr) != 0) run.signalled = false;
        kill(pid, SIGCONT);
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = fileText(errFile);
    std::remove(errFile.c_str());
    return run;
}

// The writers' audio input in `dir` (in.wav), `frames` long.
std::string writersAudio(const HostTempDir& dir, int frames) {
    const std::string in = dir / "in.wav";
    QxHostAudio audio;
    audio.channels = 2;
    audio.samples = hostTestSignal(frames, 2, 44100);
    std::string error;
    EXPECT_TRUE(QxHostAudioFile::write(in, audio, QxHostSampleFormat::pcm24, error)) << error;
    return in;
}

// `body` in a mount namespace of its own (inOwnMounts), which must hold; told and passed over
// where no such namespace can be made.
void expectInOwnMounts(const std::string& what, const std::function<bool()>& body) {
    const int ran = inOwnMounts(body);
    if (ran == 2)
        std::fprintf(stderr, "%s: skipped, no mount namespace here\n", what.c_str());
    else
        EXPECT_EQ(ran, 0) << what;
}

} // namespace

// The copy into a file a rename would take something from (here its second name) could leave it
// half old, half new: a full disk part way through it said "the file was not changed" of a file it
// had changed, and SIGTERM after its first write left the new start on the old rest. The room is
// reserved before the first byte, and a signal waits for the copy's end.
TEST(HostUser, WritersNeverLeaveAFileHalfOldHalfNew) {
    HostTempDir dir;
    const std::string in = dir / "in.wav";
    QxHostAudio audio;
    audio.channels = 2;
    audio.samples = hostTestSignal(22050, 2, 44100);
    std::string error;
    ASSERT_TRUE(QxHostAudioFile::write(in, audio, QxHostSampleFormat::pcm24, error)) << error;
    const States states = bundleStates();
    const std::string old(10000, 'o');
    int count = 0;
    for (const Writer& w : kWriters) {
        if (!runsHere(w, false)) continue;
        const WriterFolder f = writerFolder(dir, w, "case" + std::to_string(count++), in, states.compressed);
        const std::string out = f.folder + "/out" + w.extension, second = f.folder + "/second";
        for (const int signal : {SIGTERM, SIGINT}) {
            // one suffices under the sanitizers: the way there is the same
            if (signal == SIGINT && !qx::test::kFullRenderTables) continue;
            const std::string what =
                std::string(w.name) + ": signal " + std::to_string(signal) + " during the copy";
            writeText(out, old);
            fs::remove(second);
            fs::create_hard_link(out, second);
            const auto names = namesOf(f.folder);
            const WriterRun run = signalDuringTheCopy(w.arguments(f.folder, out), f.folder, signal);
            EXPECT_TRUE(run.signalled) << what;
            EXPECT_EQ(run.exitCode, 128 + signal) << what << "\n" << run.err;
            EXPECT_TRUE(sameOutput(w, fileText(second), f.reference, dir / "scratch"))
                << what << ": " << fileText(second).size() << " bytes, " << f.reference.size()
                << " written alone";
            EXPECT_EQ(namesOf(f.folder), names) << what;
        }
        if (geteuid() != 0) continue;
        // a small file system with room for the temporary and a page more: the copy over the old
        // file's page cannot take more than it holds
        const std::string what = std::string(w.name) + " into a file with two names on a full disk";
        const int ran = inOwnMounts([&] {
            const std::string small = f.folder + "/disk";
            fs::create_directory(small);
            if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0) return false;
            const std::string target = small + "/out" + w.extension, other = small + "/second";
            writeText(target, "the file as it was before the write\n");
            fs::create_hard_link(target, other);
            const int fill = open((small + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
            std::vector<char> block(4096, 'f');
            while (write(fill, block.data(), block.size()) > 0) {
            }
            const off_t free = off_t((f.reference.size() + 4095) / 4096 + 1) * 4096;
            const bool made = ftruncate(fill, lseek(fill, 0, SEEK_END) - free) == 0;
            close(fill);
            const auto names = namesOf(small);
            const WriterRun run = runWriter(w.arguments(f.folder, target), small, kSelf);
            bool held = made && namesOf(small) == names;
            if (run.exitCode == 0) {
                held = held && sameOutput(w, fileText(other), f.reference, dir / "scratch");
            } else {
                held =
                    held && run.exitCode == 1 && fileText(other) == "the file as it was before the write\n" &&
                    run.err.find("the file was not changed: No space left on device") != std::string::npos &&
                    std::count(run.err.begin(), run.err.end(), '\n') == 1;
            }
            // what needs more than a page more than it had must fail, and say so truly
            if (f.reference.size() > 3 * 4096) held = held && run.exitCode == 1;
            if (!held)
                std::fprintf(stderr, "%s: exit %d, %zu bytes\n%s", what.c_str(), run.exitCode,
                             fileText(other).size(), run.err.c_str());
            return held;
        });
        if (ran == 2) {
            std::fprintf(stderr, "%s: skipped, no mount namespace here\n", what.c_str());
            continue;
        }
        EXPECT_EQ(ran, 0) << what;
    }
}

// A signal held during a copy that then failed part way (here a size limit set while it was held)
// ended the program with 128 + the signal and no line at all, although the file had changed in
// part and its whole new content was kept beside it; through the caller's descriptor, 64 KiB were
// appended and nothing said. The line is told before the program ends.
TEST(HostUser, WritersTellACopyCutShortUnderASignal) {
    HostTempDir dir;
    const std::string in = writersAudio(dir, 22050);
    const States states = bundleStates();
    // the copy's pieces: the hook stops it after the first, so a content of one piece has no rest
    constexpr size_t kPiece = 65536;
    const std::string old(10000, 'o'), before = "before\n";
    int count = 0;
    for (const Writer& w : kWriters) {
        if (!runsHere(w, true)) continue;
        const WriterFolder f = writerFolder(dir, w, "case" + std::to_string(count++), in, states.compressed);
        if (f.reference.size() <= kPiece) continue;
        const std::string out = f.folder + "/out" + w.extension, second = f.folder + "/second",
                          appended = dir / "appended";
        const struct {
            const char* what;
            bool callersDescriptor; // OUT is /dev/fd/N on a file the caller opened to append
            const char* reason;
        } cases[] = {
            {"a file with two names", false,
             "the file was changed in part (File too large); its whole new content is in '"},
            {"the caller's descriptor, appending", true, "it was written in part, not whole: File too large"},
        };
        for (const auto& c : cases) {
            for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
                // one suffices under the sanitizers: the way there is the same
                if (signal != SIGTERM && !qx::test::kFullRenderTables) continue;
                const std::string what = std::string(w.name) + " into " + c.what + ": signal " +
                                         std::to_string(signal) + ", then the copy fails";
                writeText(out, old);
                fs::remove(second);
                fs::create_hard_link(out, second);
                writeText(appended, before);
                // OUT: /dev/fd/N under a name with the writer's extension
                const int fd = c.callersDescriptor ? open(appended.c_str(), O_WRONLY | O_APPEND) : -1;
                const std::string through = f.folder + "/fd" + w.extension;
                if (fd >= 0) fs::create_symlink("/dev/fd/" + std::to_string(fd), through);
                const auto names = namesOf(f.folder);
                const WriterRun run =
                    signalDuringTheCopy(w.arguments(f.folder, fd >= 0 ? through : out), f.folder, signal,
                                        c.callersDescriptor ? before.size() + kPiece : kPiece);
                if (fd >= 0) close(fd);
                EXPECT_TRUE(run.signalled) << what;
                expectOneLine(run, 128 + signal, c.reason, what);
                if (c.callersDescriptor) {
                    EXPECT_EQ(fileText(appended).size(), before.size() + kPiece) << what;
                    EXPECT_EQ(fileText(second), old) << what;
                    EXPECT_EQ(namesOf(f.folder), names) << what;
                    fs::remove(through);
                    continue;
                }
                // the whole content beside the file, under the name the line gives
                const std::string kept = out + ".new";
                EXPECT_NE(run.err.find(kept + "'"), std::string::npos) << what << "\n" << run.err;
                EXPECT_TRUE(sameOutput(w, fileText(kept), f.reference, dir / "scratch")) << what;
                EXPECT_EQ(fileText(second).size(), kPiece) << what;
                fs::remove(kept);
                EXPECT_EQ(namesOf(f.folder), names) << what;
            }
        }
    }
}

// A reservation that failed on ext4 kept the blocks it had taken past the file's end: the file as
// it was, the disk fuller, also after a remount. A failed reservation gives them back.
TEST(HostUser, WritersGiveBackWhatAFailedReservationTook) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
    if (access("/dev/loop-control", W_OK) != 0 || std::system("command -v mkfs.ext4 >/dev/null") != 0)
        GTEST_SKIP() << "no loop device can be made here (no /dev/loop-control, or no mkfs.ext4)";
    HostTempDir dir;
    const std::string in = writersAudio(dir, 22050);
    const States states = bundleStates();
    const std::string old = "the file as it was before the write\n";
    int count = 0;
    for (const Writer& w : kWriters) {
        if (!runsHere(w, true)) continue;
        const WriterFolder f = writerFolder(dir, w, "case" + std::to_string(count++), in, states.compressed);
        const off_t size = off_t(f.reference.size());
        // a reservation that can fail part way: a content of many of the disk's blocks (1 KiB)
        if (size < 16 * 1024) continue;
        const struct {
            const char* what;
            bool callersDescriptor; // as above
            const char* reason;
        } cases[] = {
            {"a file with two names", false, "the file was not changed: No space left on device"},
            {"the caller's descriptor, appending", true, "it was not changed: No space left on device"},
        };
        for (const auto& c : cases) {
            const std::string what = std::string(w.name) + " into " + c.what + " on a full ext4";
            expectInOwnMounts(what, [&] {
                const std::string image = f.folder + "/ext4.img", disk = f.folder + "/disk";
                fs::create_directory(disk);
                const std::string mountIt = "mount -o loop " + shellQuoted(image) + " " + shellQuoted(disk),
                                  again = "umount " + shellQuoted(disk) + " && " + mountIt;
                if (std::system(("truncate -s 8M " + shellQuoted(image) + " && mkfs.ext4 -q -F -b 1024 " +
                                 shellQuoted(image) + " && " + mountIt)
                                    .c_str()) != 0)
                    return false;
                const std::string target = disk + "/out" + w.extension, other = disk + "/second";
                writeText(target, old);
                fs::create_hard_link(target, other);
                // full, until a flush frees nothing a delayed allocation held back
                const int fill = open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
                std::vector<char> block(4096, 'f');
                for (bool more = true; more;) {
                    more = false;
                    while (write(fill, block.data(), block.size()) > 0) more = true;
                    fsync(fill);
                }
                // then room for the temporary (none where the caller's descriptor takes the
                // content) and half the blocks the content needs past the old end
                struct statvfs info {};
                statvfs(disk.c_str(), &info);
                const off_t b = off_t(info.f_bsize), past = (off_t(old.size()) + size + b - 1) / b - 1;
                const off_t room = ((c.callersDescriptor ? 0 : (size + b - 1) / b) + past / 2) * b;
                const bool made = ftruncate(fill, lseek(fill, 0, SEEK_END) - room) == 0;
                close(fill);
                auto freeBlocks = [&] {
                    struct statvfs info {};
                    return std::system(again.c_str()) == 0 && statvfs(disk.c_str(), &info) == 0
                               ? uint64_t(info.f_bfree) * info.f_frsize
                               : 0;
                };
                const uint64_t freeBefore = freeBlocks();
                const int fd = c.callersDescriptor ? open(target.c_str(), O_WRONLY | O_APPEND) : -1;
                const std::string through = f.folder + "/fd" + w.extension;
                if (fd >= 0) fs::create_symlink("/dev/fd/" + std::to_string(fd), through);
                const auto names = namesOf(disk);
                const WriterRun run =
                    runWriter(w.arguments(f.folder, fd >= 0 ? through : target), disk, kSelf);
                if (fd >= 0) close(fd), fs::remove(through);
                const uint64_t freeAfter = freeBlocks();
                const bool held = made && freeBefore > 0 && run.exitCode == 1 &&
                                  std::count(run.err.begin(), run.err.end(), '\n') == 1 &&
                                  run.err.find(c.reason) != std::string::npos && fileText(other) == old &&
                                  namesOf(disk) == names && freeAfter == freeBefore;
                if (!held)
                    std::fprintf(stderr, "%s: exit %d, %llu bytes free before, %llu after\n%s", what.c_str(),
                                 run.exitCode, (unsigned long long)freeBefore, (unsigned long long)freeAfter,
                                 run.err.c_str());
                return held;
            });
        }
    }
}

// A thread that could not start under a limit on the user's processes was told as memory running
// out. Each writer, as a user with room for its one process, ends with its output or with one line
// that says a thread could not start; a render, whose audio thread is a second, with that line.
TEST(HostUser, WritersSayWhenAThreadCannotStart) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    HostTempDir dir;
    const std::string in = writersAudio(dir, 4410);
    const States states = bundleStates();
    fs::permissions(dir.path, fs::perms::all);
    const uid_t nobody = 65534;
    const ProgramsFor programs(nobody);
    if (!programs.whyNoCopies().empty()) GTEST_SKIP() << programs.whyNoCopies();
    if (const std::string why = programs.whyCannotRun(); !why.empty()) FAIL() << why;
    int count = 0;
    for (const Writer& w : kWriters) {
        if (!runsHere(w, true)) continue;
        const std::string what = std::string(w.name) + " under a limit of one process",
                          folder = dir / ("case" + std::to_string(count++)),
                          out = folder + "/out" + w.extension;
        fs::create_directory(folder);
        fs::copy_file(in, folder + "/in.wav");
        writeFile(folder + "/in.qxt2", states.compressed);
        for (const std::string& path : {folder, folder + "/in.wav", folder + "/in.qxt2"})
            giveTo(path, nobody);
        // root's own processes are not held to it: the limit passes to the writer
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_NPROC, &saved), 0);
        const rlimit one{1, saved.rlim_max};
        WriterRun run;
#if defined(__SANITIZE_ADDRESS__)
        // the leak check at the end needs a thread of its own, which the limit refuses
        const std::string options = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        setenv("ASAN_OPTIONS", (options + ":detect_leaks=0").c_str(), 1);
#endif
        // another process of that user (a test beside this one) fails the writer's own start: again
        for (int attempt = 0; attempt < 20; ++attempt) {
            ASSERT_EQ(setrlimit(RLIMIT_NPROC, &one), 0);
            run = runWriter(programs.forUser(nobody, w.arguments(folder, out)), folder, nobody);
            ASSERT_EQ(setrlimit(RLIMIT_NPROC, &saved), 0);
            if (run.exitCode != 127) break;
            usleep(100000);
        }
#if defined(__SANITIZE_ADDRESS__)
        setenv("ASAN_OPTIONS", options.c_str(), 1);
#endif
        EXPECT_EQ(run.err.find("out of memory"), std::string::npos) << what << "\n" << run.err;
        if (std::string(w.name) == "render" || run.exitCode != 0)
            expectOneLine(
                run, 1,
                "could not start a thread: Resource temporarily unavailable (the limit on this user's "
                "processes",
                what);
        else
            EXPECT_GT(fileText(out).size(), 100u) << what;
    }
}

// Another user's FIFO in a shared sticky folder received the content (the kernel's
// protected_fifos refuses that open); a Unix socket was called a pipe; and the running program
// could be its own output.
TEST(HostUser, WritersRefuseOthersFifosSocketsAndThemselves) {
    HostTempDir dir;
    const std::string in = dir / "in.wav";
    QxHostAudio audio;
    audio.channels = 2;
    audio.samples = hostTestSignal(4410, 2, 44100);
    std::string error;
    ASSERT_TRUE(QxHostAudioFile::write(in, audio, QxHostSampleFormat::pcm24, error)) << error;
    const States states = bundleStates();
    fs::permissions(dir.path, fs::perms::all);
    const ProgramsFor other(geteuid() == 0 ? uid_t(65534) : kSelf);
    if (!other.whyNoCopies().empty()) GTEST_SKIP() << other.whyNoCopies();
    if (const std::string why = other.whyCannotRun(); !why.empty()) FAIL() << why;
    int count = 0;
    for (const Writer& w : kWriters) {
        if (!runsHere(w, false)) continue;
        const bool render = std::string(w.name) == "render";
        const std::string folder = dir / ("case" + std::to_string(count++));
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
        fs::copy_file(in, folder + "/in.wav");
        writeFile(folder + "/in.qxt2", states.compressed);
        fs::permissions(folder + "/in.wav", fs::perms::all);
        fs::permissions(folder + "/in.qxt2", fs::perms::all);

        if (geteuid() == 0) {
            const std::string fifo = folder + "/fifo" + w.extension;
            ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
            ASSERT_EQ(chmod(fifo.c_str(), 0666), 0);
            ASSERT_EQ(chown(fifo.c_str(), 4242, 4242), 0);
            for (const uid_t user : {kSelf, uid_t(65534)}) {
                const std::string what = std::string(w.name) + " into another user's FIFO as " +
                                         (user == kSelf ? "root" : "nobody");
                // read, as an attacker would, all along: a writer that sends is never held up
                const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
                ASSERT_GE(reader, 0);
                const std::string errFile = folder + "/../stderr-fifo";
                const pid_t pid =
                    startWriter(other.forUser(user, w.arguments(folder, fifo)), errFile, user, 0);
                size_t heard = 0;
                int status = 0;
                for (bool done = false; !done;) {
                    char buffer[4096];
                    const ssize_t n = read(reader, buffer, sizeof buffer);
                    if (n > 0) heard += size_t(n);
                    done = n <= 0 && waitpid(pid, &status, WNOHANG) == pid;
                    if (n <= 0 && !done) usleep(1000);
                }
                close(reader);
                WriterRun run;
                run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                run.err = fileText(errFile);
                std::remove(errFile.c_str());
                expectOneLine(run, 1,
                              render ? "it is a pipe" : "it is a FIFO of another user in a shared folder",
                              what);
                EXPECT_EQ(heard, 0u) << what;
            }
        }

        const std::string socketPath = folder + "/socket" + w.extension;
        const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(socketPath.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, socketPath.c_str());
        ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        expectOneLine(runWriter(w.arguments(folder, socketPath), folder, kSelf), 1, "it is a socket",
                      std::string(w.name) + " into a socket");
        close(listening);

        // the program itself, under a second name a render takes as audio
        const std::string program = w.arguments(folder, "")[0], copy = folder + "/program",
                          self = folder + "/self" + w.extension;
        fs::copy_file(program, copy);
        fs::permissions(copy, fs::perms::owner_all);
        fs::create_hard_link(copy, self);
        // neither replaced nor written into: its inode, size and time of change stay
        auto stamp = [&] {
            struct stat st {};
            stat(copy.c_str(), &st);
            return std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
                   std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        };
        const std::string before = stamp();
        for (const std::string& out : {self, copy}) {
            // a render takes only audio names
            if (render && out == copy) continue;
            auto argv = w.arguments(folder, out);
            argv[0] = copy;
            expectOneLine(runWriter(argv, folder, kSelf), 1, "it is the running program",
                          std::string(w.name) + " into itself as " + out);
            EXPECT_EQ(stamp(), before) << w.name;
        }
    }
}
