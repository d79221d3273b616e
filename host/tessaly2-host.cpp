// tessaly2-host: the stand-in AAX host as a program. Describes the plug-in, renders audio files
// through it and makes and shows its states.
#include "KitCairo.h"
#include "QxHost.h"
#include "QxHostEditWindow.h"
#include "QxHostRenderer.h"
#include "QxHostStateFile.h"
#include "QxHostText.h"
#include "QxHostThreadCheck.h"
#include "SysNativeView.h"
#include "SysSafeFile.h"
#include "T2StateBody.h"
#include "T2StateDescription.h"
#include "T2SystemInfo.h"

#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The plug-in's editor draws text through fontconfig, whose caches live as long as the process.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
// ...and no table of the suppressions used after the program's own output.
extern "C" __attribute__((used)) const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif

namespace {

// the editor's base size, which --zoom scales
constexpr int kBaseWidth = 2048, kBaseHeight = 1440;

const char* kUsageHead = "usage: tessaly2-host [--bundle PATH] COMMAND [ARGS] [OPTIONS]\n";

// Each command with what it takes; --bundle and --help go with every command, any other option
// only with the commands that list it.
struct Command {
    const char* name;
    const char* sub; // the second word ("state save"), or none
    std::vector<const char*> words;
    const char* about; // the help's text; a line break continues it under the first line
    std::vector<const char*> options;
};

const std::vector<Command> kCommands = {
    {"describe", nullptr, {}, "the effect description and its host parameters", {"--mono", "--stereo"}},
    {"render",
     nullptr,
     {"IN", "OUT"},
     "play IN (WAV, AIFF or FLAC) through one instance into OUT",
     {"--mono", "--stereo", "--state", "--preset", "--set", "--automate", "--tempo", "--start", "--loop",
      "--block", "--midi", "--tail", "--format", "--progress", "--quiet"}},
    {"state",
     "save",
     {"FILE"},
     "make a state (from --state and --set) and write it to FILE",
     {"--mono", "--stereo", "--state", "--preset", "--set", "--quiet"}},
    {"state",
     "show",
     {"FILE"},
     "what a state or preset file holds: tempo, patterns, lanes and\n"
     "zones, effect order, MIDI assignments, changed parameters",
     {"--mono", "--stereo", "--json"}},
    {"screenshot",
     nullptr,
     {"OUT.png"},
     "open the plug-in's window (after --state and --set) and write it\n"
     "as PNG, at the size it shows or at --zoom",
     {"--mono", "--stereo", "--state", "--preset", "--set", "--zoom", "--quiet"}},
    {"edit",
     nullptr,
     {"STATE_FILE"},
     "open the plug-in's window on the X display ($DISPLAY) with the\n"
     "state of the file (a new instance if there is none yet), the\n"
     "transport playing at --tempo; Control+S saves, closing the window\n"
     "saves and quits; --zoom sizes the window",
     {"--zoom", "--tempo", "--quiet"}},
};

std::string commandName(const Command& c) {
    return std::string(c.name) + (c.sub ? std::string(" ") + c.sub : "");
}

const char* kUsageOptions = R"(
Options:
  --bundle PATH                the plug-in bundle's Tessaly2.so (default: next to this program,
                               or $TESSALY2_BUNDLE)
  --mono | --stereo            which component (render: default follows the input's channels)
  --state FILE, --preset FILE  load a state or preset (.qxt2) first
  --set ID=VALUE               set a parameter (0..1) first; ID is a number from 'describe',
                               "bypass" or a parameter's name; repeatable
  --automate ID=VALUE@BEAT     set a parameter when the song reaches BEAT (render); repeatable
  --tempo BPM                  tempo of the transport (default 120)
  --start BEAT                 song position the transport starts at (default 0)
  --loop START:END             let the transport loop between two beats
  --block N                    block size in samples (default 512)
  --midi FILE                  MIDI input: a standard MIDI file, or a list of lines
                               "BEAT STATUS [DATA1 [DATA2]]" (bytes decimal or 0x hex).
                               Beats are quarter notes at --tempo: a file's tempo changes do
                               not move its events. Controller values and program changes
                               before --start are chased (the last of each plays at the start).
                               The render runs offline: at a program change's sample the old
                               preset fades to dry over 32 samples, its preset loads, and the
                               new preset plays from 32 samples after the change, fading in
                               over 32 more; the same at every --block size. MIDI runs on the
                               render's timeline: --loop does not repeat it
  --tail SECONDS               render this much silence after the input (default 0)
  --format float|24            output samples (default: float, 24 for FLAC)
  --zoom Z                     screenshot, edit: the window at that share of its base size 2048 x 1440
                               (0.1 to 4; default: the size the window shows at); the editor takes
                               the largest zoom step that fits, the smallest when none does
  --json                       state show: one JSON document on stdout
  --progress                   render: when stderr is no terminal, a line per 10 % (a terminal
                               always gets the progress bar)
  --quiet                      no progress on stderr
  -h, --help                   this text
)";

std::string usage() {
    constexpr size_t kColumn = 31, kWidth = 100;
    const std::string indent(kColumn, ' ');
    std::string text = std::string(kUsageHead) +
                       "\nCommands (each also takes --bundle and --help, and only the options under it):\n";
    for (const Command& c : kCommands) {
        std::string line = "  " + commandName(c);
        for (const char* w : c.words) line += std::string(" ") + w;
        line.resize(std::max(line.size() + 1, kColumn), ' ');
        for (const char* a = c.about; *a; ++a) line += *a == '\n' ? "\n" + indent : std::string(1, *a);
        text += line + "\n";
        std::string options = indent + "options:";
        if (c.options.empty()) options += " none";
        for (size_t i = 0; i < c.options.size(); ++i) {
            const std::string word = std::string(c.options[i]) + (i + 1 < c.options.size() ? "," : "");
            const size_t lineLength = options.size() - (options.rfind('\n') + 1);
            options += lineLength + 1 + word.size() > kWidth ? "\n" + indent : std::string(" ");
            options += word;
        }
        text += options + "\n";
    }
    return text + kUsageOptions;
}

struct Options {
    // every option given, in order, by its long name: each command takes only its own
    std::vector<std::string> given;
    // an option given is used, an empty name too (a missing file)
    std::optional<std::string> bundle;
    std::vector<std::string> positional;
    int channels = 0;
    std::string channelOption; // "--mono" or "--stereo", the first given
    std::optional<std::string> stateFile;
    std::string stateOption; // "--state" or "--preset"
    std::vector<QxHostParameterSetting> sets;
    std::vector<QxHostParameterSetting> automation;
    QxHostRenderSettings render;
    std::optional<std::string> midiFile;
    std::string format;
    double zoom = 0;
    bool json = false;
    bool progress = false;
    bool quiet = false;
    bool help = false;
};

// Messages may carry names and words from outside input: they reach the terminal on one line,
// without control characters.
bool fail(const std::string& message) {
    std::fprintf(stderr, "tessaly2-host: %s\n", qxHostOneLine(message).c_str());
    return false;
}

void warn(const std::string& message) {
    std::fprintf(stderr, "tessaly2-host: warning: %s\n", qxHostOneLine(message).c_str());
}

bool parseNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !errno && *end == 0 && std::isfinite(value);
}

bool parseSetting(const std::string& text, bool withBeat, QxHostParameterSetting& setting) {
    const auto eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0) return false;
    setting.key = text.substr(0, eq);
    std::string value = text.substr(eq + 1);
    if (withBeat) {
        const auto at = value.rfind('@');
        if (at == std::string::npos || !parseNumber(value.substr(at + 1), setting.beat)) return false;
        value.resize(at);
    }
    if (value == "on" || value == "On") {
        setting.value = 1;
        return true;
    }
    if (value == "off" || value == "Off") {
        setting.value = 0;
        return true;
    }
    return parseNumber(value, setting.value);
}

bool parseArguments(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&](auto& out) {
            if (i + 1 >= argc) return fail("option " + a + " needs a value");
            out = argv[++i];
            return true;
        };
        auto number = [&](double& out) {
            std::string text;
            if (!next(text)) return false;
            if (!parseNumber(text, out))
                return fail("option " + a + " needs a number, not '" + qxHostQuoted(text) + "'");
            return true;
        };
        std::string text;
        double value = 0;
        if (a.size() > 1 && a[0] == '-') o.given.push_back(a == "-h" ? "--help" : a == "-q" ? "--quiet" : a);
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--bundle") {
            if (!next(o.bundle)) return false;
        } else if (a == "--mono" || a == "--stereo") {
            const int channels = a == "--mono" ? 1 : 2;
            if (o.channels && o.channels != channels)
                return fail("options " + o.channelOption + " and " + a + " exclude each other: choose one");
            o.channels = channels;
            o.channelOption = a;
        } else if (a == "--state" || a == "--preset") {
            if (!next(o.stateFile)) return false;
            o.stateOption = a;
        } else if (a == "--set" || a == "--automate") {
            if (!next(text)) return false;
            QxHostParameterSetting s;
            const bool timed = a == "--automate";
            if (!parseSetting(text, timed, s))
                return fail("option " + a + " takes " + (timed ? "ID=VALUE@BEAT" : "ID=VALUE") + ", not '" +
                            qxHostQuoted(text) + "'");
            (timed ? o.automation : o.sets).push_back(s);
        } else if (a == "--tempo") {
            if (!number(o.render.tempo)) return false;
        } else if (a == "--start") {
            if (!number(o.render.startBeat)) return false;
        } else if (a == "--loop") {
            if (!next(text)) return false;
            const auto colon = text.find(':');
            if (colon == std::string::npos || !parseNumber(text.substr(0, colon), o.render.loopStart) ||
                !parseNumber(text.substr(colon + 1), o.render.loopEnd))
                return fail("option --loop takes START:END in beats, not '" + qxHostQuoted(text) + "'");
            o.render.loop = true;
        } else if (a == "--block") {
            if (!number(value)) return false;
            if (value != std::floor(value) || value < 1 || value > 65536)
                return fail("option --block needs a whole number of samples (1 to 65536)");
            o.render.blockSize = int32_t(value);
        } else if (a == "--midi") {
            if (!next(o.midiFile)) return false;
        } else if (a == "--tail") {
            if (!number(o.render.tailSeconds)) return false;
        } else if (a == "--format") {
            if (!next(o.format)) return false;
            if (o.format != "float" && o.format != "24") return fail("option --format is 'float' or '24'");
        } else if (a == "--zoom") {
            std::string text;
            if (!next(text)) return false;
            char* end = nullptr;
            o.zoom = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0' || !(o.zoom >= 0.1 && o.zoom <= 4.0))
                return fail("option --zoom takes a scale from 0.1 to 4, not '" + qxHostQuoted(text) + "'");
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--progress") {
            o.progress = true;
        } else if (a == "--quiet" || a == "-q") {
            o.quiet = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return fail("unknown option '" + qxHostQuoted(a) + "' (see --help)");
        } else {
            o.positional.push_back(a);
        }
    }
    return true;
}

std::string fourCC(int32_t v) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((uint32_t(v) >> shift) & 0xff);
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

void reportThreadViolations() {
    for (const auto& v : QxHostThreadCheck::takeViolations())
        std::fprintf(stderr, "tessaly2-host: thread check: %s called on the wrong thread\n", v.c_str());
}

std::string bundlePath(const Options& o) {
    return o.bundle ? *o.bundle : QxHost::defaultBundlePath();
}

// The files a writing command reads, which it never writes over: the plug-in bundle it loads too.
std::vector<qxsys::SysSafeFile::Input> inputsOf(const Options& o,
                                                std::vector<qxsys::SysSafeFile::Input> more = {}) {
    more.push_back({o.bundle ? "--bundle" : "the plug-in bundle", bundlePath(o)});
    if (o.stateFile) more.push_back({o.stateOption, *o.stateFile});
    return more;
}

bool loadHost(QxHost& host, const Options& o) {
    std::string error;
    const std::string path = bundlePath(o);
    if (!host.load(path, error)) return fail(error);
    for (const auto& a : host.services().takeAssertions())
        std::fprintf(stderr, "tessaly2-host: plug-in check: %s\n", a.c_str());
    return true;
}

// The plug-in's own reader judges the state before the plug-in gets it: a refused state is told
// once, in the reader's words, and never reaches the plug-in, whose message box would tell it again.
bool readState(const std::string& path, std::vector<uint8_t>& bytes) {
    std::string error;
    if (!QxHostStateFile::readBytes(path, bytes, error)) return fail(error);
    QxHostStateInfo header;
    auto body = std::make_unique<T2StateBody>();
    if (!t2ReadState(bytes, header, *body, error)) return fail("bad state '" + path + "': " + error);
    return true;
}

void printParameter(const QxHostParameterInfo& p) {
    std::fputs(t2ParameterLine(p).c_str(), stdout);
}

// The parameters whose values differ from those of a new instance. The host parameters' own
// defaults cannot tell: each rebuild of the list takes the plug-in's current values as defaults.
std::vector<T2ChangedParameter> changedParameters(const std::vector<QxHostParameterInfo>& list,
                                                  const std::vector<QxHostParameterInfo>& fresh) {
    std::map<std::string, double> freshValues;
    for (const auto& p : fresh) freshValues[p.id] = p.value;
    std::vector<T2ChangedParameter> changed;
    for (const auto& p : list) {
        const auto it = freshValues.find(p.id);
        if (it != freshValues.end() && std::fabs(p.value - it->second) < 1e-6) continue;
        const bool known = it != freshValues.end();
        changed.push_back({p, known, known ? it->second : 0.0});
    }
    return changed;
}

int describe(const Options& o) {
    QxHost host;
    if (!loadHost(host, o)) return 1;
    const QxHostCollection& d = host.description();
    const QxHostEffect& fx = *host.effect();
    std::printf("effect %s\n", fx.id.c_str());
    std::printf("  name: %s\n", fx.descriptor->names.empty() ? "" : fx.descriptor->names.front().c_str());
    std::printf("  manufacturer: %s\n", d.manufacturer.c_str());
    for (const auto& name : d.packageNames) std::printf("  package: %s\n", name.c_str());
    if (const auto* p = fx.descriptor->properties) {
        std::printf("  manufacturer id: %s, product id: %s\n",
                    fourCC(p->get(AAX_eProperty_ManufacturerID)).c_str(),
                    fourCC(p->get(AAX_eProperty_ProductID)).c_str());
    }
    for (uint32_t c : fx.descriptor->categories) std::printf("  category: 0x%x\n", c);
    for (const auto* c : fx.descriptor->components) {
        const auto* p = c->properties;
        std::printf("  component %s: %d in, %d out, native id %s, AudioSuite id %s\n",
                    c->inputChannels() == 1 ? "mono" : "stereo", c->inputChannels(), c->outputChannels(),
                    p ? fourCC(p->get(AAX_eProperty_PlugInID_Native)).c_str() : "-",
                    p ? fourCC(p->get(AAX_eProperty_PlugInID_AudioSuite)).c_str() : "-");
        AAX_CPropertyValue lowest = 0, highest = 0;
        if (p && p->GetProperty(AAX_eProperty_SampleRateMin, &lowest) &&
            p->GetProperty(AAX_eProperty_SampleRateMax, &highest))
            std::printf("    sample rates %d to %d Hz\n", int(lowest), int(highest));
    }
    std::string error;
    const int channels = o.channels ? o.channels : 2;
    host.transport().setSampleRate(44100);
    auto instance = host.createInstance(channels, error);
    if (!instance) return fail(error), 1;
    auto list = instance->listParameters();
    t2WordValues(list);
    std::printf("parameters (%zu): id, name, kind, value text (normalised value)\n", list.size());
    for (const auto& p : list) printParameter(p);
    instance->remove();
    reportThreadViolations();
    return 0;
}

// An effect's parameter set from outside is set anew by each zone of its lane as the zone starts,
// and the lane plays only inside its zones: the value set acts only when "Prioritize automation"
// lets it win over the zones' values, inside a zone. Each --set that cannot act says so, naming
// what would. Reads the instance's settings and zones from its state, after the settings.
void warnIneffectiveSettings(QxHostInstance& instance, const std::vector<QxHostParameterSetting>& sets) {
    if (sets.empty()) return;
    std::vector<uint8_t> bytes;
    std::string error;
    auto body = std::make_unique<T2StateBody>();
    if (!instance.getState(bytes, error) ||
        t2ParseStateBytes(bytes.data(), bytes.size(), *body, &error) != T2StateResult::ok)
        return;
    const bool prioritized = body->settings.prioritizeAutomation != 0;
    const auto list = instance.listParameters();
    const auto lanes = t2LaneNamesFrom(list);
    std::set<std::string> told;
    for (const auto& set : sets) {
        std::string id;
        if (!instance.findParameter(set.key, id) || !told.insert(id).second) continue;
        const auto p = std::find_if(list.begin(), list.end(), [&](const auto& q) { return q.id == id; });
        if (p == list.end()) continue;
        for (size_t lane = 0; lane < lanes.size() && lane < size_t(kT2NumLanes); ++lane) {
            const std::string& effect = lanes[lane].effect;
            const std::string prefix = effect + " - ";
            if (p->name.rfind(prefix, 0) != 0 || p->name == prefix + "On/Off") continue;
            const std::string named =
                set.key == id ? "--set " + id + " (" + p->name + ")" : "--set '" + p->name + "' (" + id + ")";
            bool zones = false;
            for (int pattern = 0; pattern < kT2NumPatterns; ++pattern)
                zones = zones || !body->engine.lanes[pattern][lane].zones.empty();
            if (!prioritized)
                warn(named + " changes nothing: " + effect +
                     " plays only inside the zones of its lane, and their own values set " +
                     p->name.substr(prefix.size()) + " whenever one starts; edit the zones' " +
                     "values, or load a state with the setting \"Prioritize automation\" on");
            else if (!zones)
                warn(named + " changes nothing: " + effect +
                     " plays only inside the zones of its lane, and the state has none there");
            break;
        }
    }
}

bool buildInstanceState(QxHost& host, const Options& o, std::unique_ptr<QxHostInstance>& instance) {
    std::string error;
    host.transport().setSampleRate(44100);
    instance = host.createInstance(o.channels ? o.channels : 2, error);
    if (!instance) return fail(error);
    if (o.stateFile) {
        std::vector<uint8_t> bytes;
        if (!readState(*o.stateFile, bytes)) return false;
        if (!instance->setState(bytes, error)) return fail(error);
        if (!instance->runViewTimer(error)) return fail(error);
    }
    if (!QxHostRenderer::apply(*instance, o.sets, error)) return fail(error);
    return true;
}

int stateSave(const Options& o, const std::string& path) {
    const std::vector<qxsys::SysSafeFile::Input> reads = inputsOf(o);
    std::string error;
    if (!qxsys::SysSafeFile::check(path, error, reads)) return fail(error), 1;
    QxHost host;
    if (!loadHost(host, o)) return 1;
    std::unique_ptr<QxHostInstance> instance;
    if (!buildInstanceState(host, o, instance)) return 1;
    warnIneffectiveSettings(*instance, o.sets);
    std::vector<uint8_t> bytes;
    if (!instance->getState(bytes, error)) return fail(error), 1;
    instance->remove();
    if (!QxHostStateFile::writeBytes(path, bytes, error, reads)) return fail(error), 1;
    if (!o.quiet)
        std::fprintf(stderr, "tessaly2-host: wrote %zu bytes of state to %s\n", bytes.size(),
                     qxHostOneLine(path).c_str());
    reportThreadViolations();
    return 0;
}

// The content through the plug-in's own state reader; the parameters as the bundle shows them once
// the state is loaded, which is also where a refused state is told why.
int stateShow(const Options& o, const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readState(path, bytes)) return 1;
    QxHost host;
    if (!loadHost(host, o)) return 1;
    std::string error;
    host.transport().setSampleRate(44100);
    auto instance = host.createInstance(o.channels ? o.channels : 2, error);
    if (!instance) return fail(error), 1;
    auto fresh = instance->listParameters();
    t2WordValues(fresh);
    if (!instance->setState(bytes, error)) return fail("bad state '" + path + "': " + error), 1;
    instance->pump();
    // The host's parameter values follow the restored state once the view's timer has run.
    if (!instance->runViewTimer(error)) return fail(error), 1;
    auto loaded = instance->listParameters();
    t2WordValues(loaded);
    instance->remove();
    reportThreadViolations();

    T2StateDescription description;
    description.path = path;
    if (!t2DescribeState(bytes, loaded, description, error))
        return fail("bad state '" + path + "': " + error), 1;
    description.changed = changedParameters(loaded, fresh);
    const std::string text = o.json ? t2StateJson(description) : t2StateText(description);
    std::fputs(text.c_str(), stdout);
    return 0;
}

double peakOf(const QxHostAudio& a) {
    float peak = 0;
    for (float s : a.samples) peak = std::max(peak, std::fabs(s));
    return peak;
}

int render(Options& o, const std::string& inPath, const std::string& outPath) {
    // Everything about OUT that can be known is checked before the render starts, and the render
    // is never written over a file it reads.
    std::string error, warning;
    const int container = QxHostAudioFile::containerFor(outPath);
    if (!container)
        return fail("unknown output type for '" + outPath + "' (use .wav, .aif, .aiff or .flac)"), 1;
    const bool flac = container == QxHostAudioFile::containerFor("x.flac");
    if (flac && o.format == "float")
        return fail("FLAC cannot hold float samples; write '" + outPath + "' with --format 24"), 1;
    struct stat outInfo {};
    if (stat(outPath.c_str(), &outInfo) == 0 && S_ISDIR(outInfo.st_mode))
        return fail("OUT '" + outPath + "' is a folder; name a file to write"), 1;
    const std::vector<qxsys::SysSafeFile::Input> reads =
        inputsOf(o, {{"IN", inPath}, {"--midi", o.midiFile.value_or("")}});
    // every container's header is finished last, at the file's start
    if (!qxsys::SysSafeFile::check(outPath, error, reads, true)) return fail(error), 1;
    QxHostAudio input;
    if (!QxHostAudioFile::read(inPath, input, error, &warning)) return fail(error), 1;
    if (!warning.empty()) warn(warning);
    QxHostRenderSettings& s = o.render;
    s.channels = o.channels;
    s.settings = o.sets;
    s.automation = o.automation;
    if (o.stateFile && !readState(*o.stateFile, s.state)) return 1;
    if (o.midiFile && !QxHostMidiFile::read(*o.midiFile, s.midi, error)) return fail(error), 1;
    if (!QxHostRenderer::validate(s, error) || !QxHostRenderer::fits(input, s, error)) return fail(error), 1;
    // The steps follow any tempo; the plug-in keeps its effects to a range of tempos.
    if (!t2EffectsFollowTempo(s.tempo)) {
        char text[200];
        std::snprintf(
            text, sizeof text,
            "--tempo %g: the steps follow it, but the effects follow tempos from %g to below %g BPM "
            "only: their tempo-synced times (delays, loops, LFO rates) stay at 120 BPM",
            s.tempo, kT2LowestEffectTempo, kT2HighestEffectTempo);
        warn(text);
    }

    QxHost host;
    if (!loadHost(host, o)) return 1;
    if (!o.sets.empty()) {
        // the settings on an instance of the render's state, only to see whether they act
        host.transport().setSampleRate(input.sampleRate);
        auto probe = host.createInstance(o.channels ? o.channels : 2, error);
        if (!probe) return fail(error), 1;
        if (!s.state.empty() && !probe->setState(s.state, error)) return fail(error), 1;
        if (!QxHostRenderer::apply(*probe, o.sets, error)) return fail(error), 1;
        probe->pump();
        warnIneffectiveSettings(*probe, o.sets);
        probe->remove();
    }
    // A terminal shows a bar redrawn in place; a log gets no carriage returns, and progress lines
    // only when asked for: one per 10 %, each mark once, also those a quick stretch of blocks
    // passed between two reports.
    const bool terminal = isatty(STDERR_FILENO) == 1;
    const bool lines = !o.quiet && !terminal && o.progress;
    int lastShown = -1, nextMark = 0;
    QxHostAudio output;
    std::vector<std::string> warnings;
    const bool ok = QxHostRenderer::render(
        host, input, s, output, error,
        [&](int64_t done, int64_t total) {
            const int percent = total > 0 ? int(done * 100 / total) : 100;
            if (terminal && !o.quiet && percent != lastShown) {
                std::fprintf(stderr, "\rtessaly2-host: rendering %3d%%%s", percent,
                             percent == 100 ? "\n" : "");
                lastShown = percent;
            }
            for (; lines && nextMark <= percent; nextMark += 10)
                std::fprintf(stderr, "tessaly2-host: rendering %3d%%\n", nextMark);
        },
        &warnings);
    for (const std::string& w : warnings) warn(w);
    reportThreadViolations();
    if (!ok) return fail(error), 1;
    const QxHostSampleFormat format = o.format == "24" || (o.format.empty() && flac)
                                          ? QxHostSampleFormat::pcm24
                                          : QxHostSampleFormat::float32;
    if (!QxHostAudioFile::write(outPath, output, format, error, reads)) return fail(error), 1;
    if (!o.quiet)
        std::fprintf(stderr, "tessaly2-host: wrote %lld frames (%d ch, %d Hz, peak %.3f) to %s\n",
                     (long long)output.frames(), output.channels, output.sampleRate, peakOf(output),
                     qxHostOneLine(outPath).c_str());
    return 0;
}

} // namespace

// The window as drawn on a headless parent view, written as PNG; with a zoom, drawn at that share
// of the base size (scaled only for a zoom that is no step of the editor's).
int screenshot(const Options& o, const std::string& path) {
    const std::vector<qxsys::SysSafeFile::Input> reads = inputsOf(o);
    std::string error;
    if (!qxsys::SysSafeFile::check(path, error, reads)) return fail(error), 1;
    QxHost host;
    if (!loadHost(host, o)) return 1;
    host.transport().setSampleRate(44100);
    auto instance = host.createInstance(o.channels ? o.channels : 2, error);
    if (!instance) return fail(error), 1;
    qxsys::SysParentView parent(kBaseWidth, kBaseHeight);
    // a picture: the zoom it is drawn at leaves the user's zoom as it was
    parent.setForPicture(true);
    // With a zoom the window is made that size, as `edit` makes it: the editor takes the zoom step
    // that fits and draws at it, so the PNG holds what the window shows.
    const int zoomWidth = int(std::lround(kBaseWidth * o.zoom)),
              zoomHeight = int(std::lround(kBaseHeight * o.zoom));
    if (o.zoom > 0) {
        parent.setFrameSize(zoomWidth, zoomHeight);
        parent.putInWindow(VSTGUI::CRect(0, 0, zoomWidth, zoomHeight));
    }
    instance->viewContainer().setParentView(&parent);
    if (o.stateFile) {
        std::vector<uint8_t> bytes;
        if (!readState(*o.stateFile, bytes)) return 1;
        if (!instance->setState(bytes, error)) return fail(error), 1;
    }
    if (!QxHostRenderer::apply(*instance, o.sets, error)) return fail(error), 1;
    instance->pump();
    if (!instance->openView(error)) return fail(error), 1;
    AAX_Point size;
    if (!instance->viewSize(size) || size.horz < 1 || size.vert < 1 || parent.subviews().empty())
        return fail("the plug-in opened no window"), 1;
    parent.setFrameSize(int(size.horz), int(size.vert));
    // the first tick runs the deferred work, the second draws what it changed
    for (int tick = 0; tick < 2; ++tick)
        if (!instance->runViewTimer(error)) return fail(error), 1;

    if (!instance->viewSize(size)) return fail("the plug-in lost its window"), 1;
    parent.setFrameSize(int(size.horz), int(size.vert));
    bool written = false;
    // A step's size is truncated where the zoom's is rounded: a pixel apart is the same step.
    if (o.zoom > 0 &&
        (std::abs(int(size.horz) - zoomWidth) > 2 || std::abs(int(size.vert) - zoomHeight) > 2)) {
        // a zoom between the editor's steps: its nearest drawing, scaled
        const int w = zoomWidth, h = zoomHeight;
        cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(out);
        cairo_scale(cr, double(w) / size.horz, double(h) / size.vert);
        cairo_set_source_surface(cr, parent.surface(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_destroy(cr);
        written = VSTGUI::kit::writeSurfacePNG(out, path, error, reads);
        cairo_surface_destroy(out);
    } else {
        written = parent.writePNG(path, error, reads);
    }
    instance->remove();
    if (!written) return fail(error), 1;
    if (!o.quiet)
        std::fprintf(stderr, "tessaly2-host: wrote the window to %s\n", qxHostOneLine(path).c_str());
    reportThreadViolations();
    return 0;
}

namespace {

// The command the words name, or none (with the message given).
const Command* findCommand(const std::vector<std::string>& p) {
    const std::string& command = p[0];
    for (const Command& c : kCommands)
        if (command == c.name && (!c.sub || (p.size() > 1 && p[1] == c.sub))) return &c;
    if (command == "state")
        fail(std::string("state takes save or show") +
             (p.size() > 1 ? ", not '" + qxHostQuoted(p[1]) + "'" : "") +
             ": tessaly2-host state save FILE, tessaly2-host state show FILE");
    else
        fail("unknown command '" + qxHostQuoted(command) + "' (see --help)");
    return nullptr;
}

// Every option given is one the command takes, and its words are all there.
bool checkCommand(const Command& c, const Options& o) {
    const std::string name = commandName(c);
    for (const std::string& option : o.given) {
        if (option == "--bundle" || option == "--help" ||
            std::find(c.options.begin(), c.options.end(), option) != c.options.end())
            continue;
        std::string takes;
        for (const char* own : c.options) takes += std::string(own) + ", ";
        return fail(name + " takes no option " + option + " (it takes " + takes + "--bundle and --help)");
    }
    std::string form = name;
    for (const char* w : c.words) form += std::string(" ") + w;
    const auto& p = o.positional;
    const size_t first = c.sub ? 2 : 1, given = p.size() - first;
    if (given < c.words.size()) return fail(name + " needs " + c.words[given] + ": tessaly2-host " + form);
    if (given > c.words.size())
        return fail("'" + qxHostQuoted(p[first + c.words.size()]) + "' is one word too many: tessaly2-host " +
                    form);
    return true;
}

// The window on the state file; everything it is given is checked before it looks for a display.
int edit(const Options& o, const std::string& path) {
    std::string error;
    if (!QxHostRenderer::validate(o.render, error)) return fail(error), 1;
    // the file the window saves to, known writable before the window opens
    if (!qxsys::SysSafeFile::check(path, error, inputsOf(o))) return fail(error), 1;
    std::error_code ec;
    std::vector<uint8_t> bytes;
    if (std::filesystem::exists(path, ec) && !readState(path, bytes)) return 1;
    QxHost host;
    return loadHost(host, o) ? qxHostEdit(host, {path, o.zoom, o.render.tempo, o.quiet}) : 1;
}

} // namespace

int main(int argc, char** argv) {
    qxsys::SysSafeFile::removeTemporariesOnSignals([](const std::string& line) { fail(line); });
    qxHostEndOnOutOfMemory("tessaly2-host");
    Options o;
    if (!parseArguments(argc, argv, o)) return 2;
    if (o.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    const auto& p = o.positional;
    if (p.empty()) {
        std::fputs(usage().c_str(), stderr);
        return 2;
    }
    const Command* command = findCommand(p);
    if (!command || !checkCommand(*command, o)) return 2;
    const std::string name = commandName(*command);
    if (name == "describe") return describe(o);
    if (name == "render") return render(o, p[1], p[2]);
    if (name == "state save") return stateSave(o, p[2]);
    if (name == "state show") return stateShow(o, p[2]);
    if (name == "screenshot") return screenshot(o, p[1]);
    return edit(o, p[1]);
}
