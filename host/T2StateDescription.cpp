/*
 * Turns a saved plug-in state into a description, and that description into text or JSON.
 * t2DescribeState checks the header and parses the body through t2ReadState. It takes effect and
 * parameter names from the host parameter list with t2LaneNamesFrom. It then fills a
 * T2StateDescription with the effect order, the patterns worth showing and the MIDI controller
 * assignments. t2StateText and t2StateJson only read that description, so both render the same
 * facts; the path and changed parameters they print are filled by the caller. Patterns, lanes and
 * steps are shown counting from one.
 */
#include "T2StateDescription.h"

#include "QxHostText.h"
#include "QxUniClient.h"
#include "T2Engine.h"
#include "T2StateBody.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string_view>

namespace {

// A parameter whose name ends with this suffix starts a new effect's entry in t2LaneNamesFrom; the
// part before it is the effect's name.
constexpr const char* kOnOffSuffix = " - On/Off";
// An effect whose name list ends with this entry has its own Dry/Wet, which parameterName maps to
// kT2DryWetLane.
constexpr const char* kDryWet = "Dry/Wet";
constexpr const char* kMasterBypass = "Master Bypass";

// The step-rate control's names, by table index (steps per beat in s_t2tempis).
constexpr const char* kStepRateNames[kT2NumStepRates] = {"1/2",  "1/4",  "1/8",  "1/16",  "1/32", "1/4P",
                                                         "1/2T", "1/8P", "1/4T", "1/16P", "1/8T"};
// Modulation modes by T2ModMode.
constexpr const char* kModeNames[] = {"raw value",
                                      "slope",
                                      "step sequencer",
                                      "step train",
                                      "envelope follower",
                                      "attack and release",
                                      "sine LFO",
                                      "square LFO",
                                      "triangle LFO",
                                      "saw LFO",
                                      "random"};
// A controller's modulation settings by kind 0..10 (kind -1 is the lane's value).
constexpr const char* kSettingNames[] = {"follower attack",
                                         "follower release",
                                         "follower amount",
                                         "step smooth",
                                         "slope repeat",
                                         "train decay",
                                         "depth",
                                         "phase",
                                         "rate",
                                         "slope target",
                                         "slope curve"};

// Lanes are 0-based inside and 1-based when shown: lane 0 becomes "lane 1".
std::string laneLabel(int lane) {
    return "lane " + std::to_string(lane + 1);
}

// Null for a negative lane or one past the name list, so every caller falls back to a numbered
// label.
const T2LaneNames* namesOf(const std::vector<T2LaneNames>& names, int lane) {
    return lane >= 0 && size_t(lane) < names.size() ? &names[size_t(lane)] : nullptr;
}

std::string effectName(const std::vector<T2LaneNames>& names, int lane) {
    const T2LaneNames* n = namesOf(names, lane);
    // An effect with no name, or a lane with no entry, is shown by its lane number.
    return n && !n->effect.empty() ? n->effect : laneLabel(lane);
}

// Parameter lane 7 is the slot's Dry/Wet when the effect has fewer than eight parameters.
std::string parameterName(const std::vector<T2LaneNames>& names, int lane, int parameterLane) {
    // Example: for an effect named with {Time, Feedback, Dry/Wet}, lane 0 gives Time and lane 1
    // gives Feedback. Lane 2 falls back to "parameter lane 3", because Dry/Wet is not a plain
    // parameter. kT2DryWetLane gives Dry/Wet.
    const std::string fallback = "parameter lane " + std::to_string(parameterLane + 1);
    const T2LaneNames* n = namesOf(names, lane);
    if (!n || parameterLane < 0) return fallback;
    const auto& p = n->parameters;
    // Dry/Wet counts as the effect's own only when it is last and the list fits in the parameter
    // lanes; otherwise it is treated as a plain name.
    const bool ownDryWet = !p.empty() && p.back() == kDryWet && p.size() <= size_t(kT2NumParamLanes);
    const size_t plain = ownDryWet ? p.size() - 1 : p.size();
    if (size_t(parameterLane) < plain) return p[size_t(parameterLane)];
    if (ownDryWet && parameterLane == kT2DryWetLane) return kDryWet;
    return fallback;
}

std::string modeName(int mode) {
    // A mode outside the table, such as 42, is shown as "mode 42" rather than indexing past the
    // array.
    return mode >= 0 && mode < int(std::size(kModeNames)) ? kModeNames[mode] : "mode " + std::to_string(mode);
}

// The parameter an assignment to an effect lane drives, by the plug-in's own rule; empty when it
// moves nothing.
std::string assignedParameter(const std::vector<T2LaneNames>& names, const T2RemoteConnection& c) {
    // The plug-in's own rule in t2AssignmentTargetOf decides what an assignment moves, so the
    // description matches what playback would do.
    const T2AssignmentTarget t = t2AssignmentTargetOf(c);
    if (t.moves == T2AssignmentMoves::laneSwitch) return "On/Off";
    if (t.moves != T2AssignmentMoves::parameterLane) return std::string();
    return parameterName(names, c.lane, t.parameterLane);
}

// True when the zone an assignment names is in the state (an assignment to every zone counts).
bool zoneExists(const T2EngineState& e, const T2RemoteConnection& c) {
    // A negative pattern or zone id means every pattern or zone, which always exists.
    if (c.pattern < 0 || c.zoneId < 0) return true;
    // Out-of-range pattern or lane indices answer false before they can index the lane table.
    if (c.pattern >= kT2NumPatterns || c.lane < 0 || c.lane >= kT2NumLanes) return false;
    for (const T2ZoneData& z : e.lanes[c.pattern][c.lane].zones)
        if (z.id != 0 && z.id == uint64_t(c.zoneId)) return true;
    return false;
}

T2ShownAssignment assignmentOf(int controller, const T2RemoteConnection& c,
                               const std::vector<T2LaneNames>& names,
                               const std::vector<QxHostParameterInfo>& parameters, const T2EngineState& e) {
    T2ShownAssignment a;
    a.controller = controller;
    const std::string nothing = "nothing (number " + std::to_string(c.parameter) + " moves nothing here)";
    // Lane -1 marks an assignment to a host parameter rather than to an effect lane.
    if (c.lane == -1) {
        a.target = c.parameter == kT2RandomTriggerIndex ? "the randomise trigger"
                                                        : "host parameter " + std::to_string(c.parameter);
        // Ids are compared as decimal text and the last matching parameter names the target;
        // without a match the numbered fallback stays.
        for (const auto& p : parameters)
            if (p.id == std::to_string(c.parameter)) a.target = p.name;
        if (t2AssignmentTargetOf(c).moves == T2AssignmentMoves::nothing)
            a.target += " - nothing (a host parameter has no pattern: it moves nothing)";
    } else {
        const std::string moved = assignedParameter(names, c);
        a.target = effectName(names, c.lane) + " - " + (moved.empty() ? nothing : moved);
    }
    // Any kind outside the table, including -1, shows as the lane's value.
    a.setting = c.kind >= 0 && c.kind < int(std::size(kSettingNames)) ? kSettingNames[c.kind] : "value";
    a.pattern = c.pattern < 0 ? "every pattern" : "pattern " + std::to_string(c.pattern + 1);
    a.zone = c.zoneId < 0 ? "every zone" : "zone id " + std::to_string(c.zoneId);
    // Only effect-lane assignments are checked against the zones; host parameters have none.
    if (c.lane != -1 && !zoneExists(e, c))
        a.zone += " (no such zone in the state: the controller moves nothing)";
    return a;
}

std::string number(double v, int decimals) {
    char text[64];
    // A non-finite value prints as zero.
    std::snprintf(text, sizeof text, "%.*f", decimals, std::isfinite(v) ? v : 0.0);
    return text;
}

std::string steps(int32_t first, int32_t last) {
    // Example: 5 and 5 give "step 5"; 1 and 4 give "steps 1-4".
    return first == last ? "step " + std::to_string(first)
                         : "steps " + std::to_string(first) + "-" + std::to_string(last);
}

std::string parameterExtra(const T2ChangedParameter& c) {
    return c.hasNewValue ? ", new instance " + number(c.newValue, 4) : std::string();
}

// ---- JSON ----

// Length of the valid UTF-8 sequence at s[i], 0 when the byte starts none.
size_t utf8Length(std::string_view s, size_t i) {
    // The lead byte sets the length: 4, 3 or 2 for lead bytes, and 0 for ASCII, continuation bytes
    // and overlong 2-byte leads.
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = c >= 0xf0 && c < 0xf5 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
    // A sequence cut off by the end of the string counts as invalid.
    if (n == 0 || i + n > s.size()) return 0;
    // Each following byte must have the continuation form 10xxxxxx, or the whole sequence is
    // rejected.
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return 0;
    return n;
}

// A JSON string; bytes that are no UTF-8 stand as the code points of their values.
std::string jsonText(std::string_view s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            // A valid multi-byte sequence is copied unchanged and the index skips past it.
            if (const size_t n = utf8Length(s, i)) {
                out.append(s.substr(i, n));
                i += n - 1;
                continue;
            }
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string jsonNumber(double v) {
    char text[64];
    // Nine significant digits round-trip a float; JSON has no NaN or infinity, so those print as
    // 0.
    std::snprintf(text, sizeof text, "%.9g", std::isfinite(v) ? v : 0.0);
    return text;
}

// Joins items as a JSON array.
template <typename T, typename F> std::string jsonArray(const std::vector<T>& items, F&& each) {
    std::string out = "[";
    // A separator goes before every item but the first, so an empty vector gives "[]".
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + each(items[i]);
    return out + "]";
}

std::string jsonZone(const T2ShownZone& z) {
    return "{\"first_step\": " + std::to_string(z.firstStep) +
           ", \"last_step\": " + std::to_string(z.lastStep) + ", \"modes\": " +
           jsonArray(z.modes,
                     [](const auto& m) {
                         return "{\"parameter\": " + jsonText(m.first) + ", \"mode\": " + jsonText(m.second) +
                                "}";
                     }) +
           "}";
}

std::string jsonLane(const T2ShownLane& l, bool withZones) {
    std::string out = "{\"lane\": " + std::to_string(l.lane) + ", \"effect\": " + jsonText(l.effect) +
                      ", \"on\": " + (l.on ? "true" : "false");
    // Zones are left out for the effect_order list, which describes lanes only.
    if (withZones) out += ", \"zones\": " + jsonArray(l.zones, jsonZone);
    return out + "}";
}

std::string jsonPattern(const T2ShownPattern& p) {
    return "{\"pattern\": " + std::to_string(p.number) + ", \"current\": " + (p.current ? "true" : "false") +
           ", \"loop\": {\"first_step\": " + std::to_string(p.loopFirstStep) +
           ", \"last_step\": " + std::to_string(p.loopLastStep) +
           "}, \"step_rate\": " + jsonText(p.stepRate) +
           ", \"steps_per_beat\": " + jsonNumber(p.stepsPerBeat) +
           ", \"lanes\": " + jsonArray(p.lanes, [](const T2ShownLane& l) { return jsonLane(l, true); }) + "}";
}

std::string jsonAssignment(const T2ShownAssignment& a) {
    return "{\"controller\": " + std::to_string(a.controller) + ", \"target\": " + jsonText(a.target) +
           ", \"setting\": " + jsonText(a.setting) + ", \"pattern\": " + jsonText(a.pattern) +
           ", \"zone\": " + jsonText(a.zone) + "}";
}

std::string jsonChanged(const T2ChangedParameter& c) {
    const QxHostParameterInfo& p = c.parameter;
    return "{\"id\": " + jsonText(p.id) + ", \"name\": " + jsonText(p.name) +
           ", \"value\": " + jsonNumber(p.value) + ", \"text\": " + jsonText(p.text) +
           ", \"new_instance\": " + (c.hasNewValue ? jsonNumber(c.newValue) : std::string("null")) + "}";
}

} // namespace

std::string t2ParameterLine(const QxHostParameterInfo& p, const std::string& extra) {
    // A line longer than the buffer is cut by snprintf; an empty id is printed as "" so the
    // columns stay aligned.
    char line[512];
    std::snprintf(line, sizeof line, "  %-7s %-36s %-10s %-14s (%.4f%s)\n",
                  p.id.empty() ? "\"\"" : p.id.c_str(), p.name.c_str(), p.isSwitch ? "switch" : "continuous",
                  p.text.c_str(), p.value, extra.c_str());
    return line;
}

void t2WordValues(std::vector<QxHostParameterInfo>& parameters) {
    for (QxHostParameterInfo& p : parameters) {
        if (p.name == kMasterBypass) {
            // Bypass reads as On from 0.5 upward.
            p.text = p.value >= 0.5 ? "On" : "Off";
        } else if (p.id == std::to_string(kT2Pattern)) {
            // the plug-in takes the nearest of its patterns to the value
            const int pattern = std::clamp(int(p.value * (kT2NumPatterns - 1) + 0.5), 0, kT2NumPatterns - 1);
            p.text = std::to_string(pattern + 1);
        }
    }
}

std::vector<T2LaneNames> t2LaneNamesFrom(const std::vector<QxHostParameterInfo>& parameters) {
    std::vector<T2LaneNames> names;
    // Example: "Delay - On/Off", "Delay - Time", "Delay - Feedback" give effect Delay with
    // parameters {Time, Feedback}.
    const std::string_view suffix = kOnOffSuffix;
    for (const auto& p : parameters) {
        const std::string_view name = p.name;
        // The name must be longer than the suffix, so a bare " - On/Off" starts no entry.
        if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) {
            names.push_back({std::string(name.substr(0, name.size() - suffix.size())), {}});
            continue;
        }
        // Parameters before the first On/Off name belong to no effect and are skipped.
        if (names.empty()) continue;
        const std::string prefix = names.back().effect + " - ";
        // Only names prefixed with the latest effect's name and " - " join its list; others in
        // between are ignored.
        if (name.substr(0, prefix.size()) == prefix)
            names.back().parameters.emplace_back(name.substr(prefix.size()));
    }
    return names;
}

bool t2ReadState(const std::vector<uint8_t>& bytes, QxHostStateInfo& header, T2StateBody& body,
                 std::string& error) {
    // The header is checked on the original bytes before any copy is made.
    if (!QxHostStateFile::inspect(bytes.data(), bytes.size(), header, error)) return false;
    // the reader inflates a compressed body in place: it works on a copy
    std::vector<uint8_t> copy(bytes);
    return t2ParseStateBytes(copy.data(), copy.size(), body, &error) == T2StateResult::ok;
}

bool t2DescribeState(const std::vector<uint8_t>& bytes, const std::vector<QxHostParameterInfo>& parameters,
                     T2StateDescription& d, std::string& error) {
    auto body = std::make_unique<T2StateBody>();
    if (!t2ReadState(bytes, d.header, *body, error)) return false;

    // Names come from the parameter list passed in; with an empty list every label falls back to a
    // number.
    const auto names = t2LaneNamesFrom(parameters);
    const T2EngineState& e = body->engine;
    d.bytes = bytes.size();
    d.bodyVersion = body->version;
    d.name = body->name;
    d.hasProgram = body->settings.present;
    d.program = body->settings.curProgram;
    // currentPattern is 0-based in the body and 1-based in the description.
    d.currentPattern = e.currentPattern + 1;
    d.swing = body->swing;
    d.dryWet = body->dryWet;
    d.mixMode = body->mixMode;

    d.order.clear();
    // The order is walked by position, and each lane is stored 1-based; the pattern loop below
    // subtracts 1 again to index the engine state.
    for (int position = 0; position < kT2NumLanes; ++position) {
        const int lane = e.fxOrder[position];
        // A lane counts as on when its enable value is above 0.5.
        d.order.push_back({lane + 1, effectName(names, lane), e.fxEnable[lane] > 0.5f, {}});
    }
    d.patterns.clear();
    for (int p = 0; p < kT2NumPatterns; ++p) {
        T2ShownPattern shown;
        shown.number = p + 1;
        shown.current = p == e.currentPattern;
        // the loop runs from the step after its start to its end; a range that is not ascending plays one
        // step
        shown.loopFirstStep = e.loopStart[p] + 1;
        // Example: start 0 and end 16 show steps 1-16; start 5 and end 3 show step 6 alone.
        shown.loopLastStep = std::max(e.loopEnd[p], e.loopStart[p] + 1);
        // The stored rate is normalised first because its index picks both the name and the steps
        // per beat.
        const int rate = T2Engine::normaliseStepRateIndex(e.stepRate[p]);
        shown.stepRate = kStepRateNames[rate];
        shown.stepsPerBeat = s_t2tempis[rate];
        // Lanes are listed in effect order, not lane-number order, and lanes with no zones are
        // left out.
        for (const T2ShownLane& inOrder : d.order) {
            const T2LaneRecord& record = e.lanes[p][inOrder.lane - 1];
            if (record.zones.empty()) continue;
            // The copy carries lane, effect and on state from the order entry; zones are added per
            // pattern.
            T2ShownLane lane = inOrder;
            for (const T2ZoneData& z : record.zones) {
                T2ShownZone zone;
                // Zone bounds are 0-based and inclusive, so a zone from 0 to 3 shows as steps 1-4.
                zone.firstStep = int32_t(z.start) + 1;
                zone.lastStep = int32_t(z.end) + 1;
                // Only parameter lanes with a modulation mode other than raw are listed.
                for (int k = 0; k < kT2NumParamLanes; ++k)
                    if (z.params[k].mode != kT2ModRaw)
                        zone.modes.emplace_back(parameterName(names, inOrder.lane - 1, k),
                                                modeName(z.params[k].mode));
                lane.zones.push_back(std::move(zone));
            }
            shown.lanes.push_back(std::move(lane));
        }
        // A pattern is shown if it has zones or is current, so the current one appears even when
        // empty.
        if (!shown.lanes.empty() || shown.current) d.patterns.push_back(std::move(shown));
    }
    d.assignments.clear();
    // A state without a MIDI map gives an empty assignment list.
    if (body->hasMidiMap)
        for (int c = 0; c < kT2NumMidiControllers; ++c)
            for (const T2RemoteConnection& r : body->midiMap.lists[c])
                d.assignments.push_back(assignmentOf(c, r, names, parameters, e));
    return true;
}

std::string t2StateText(const T2StateDescription& d) {
    // qxHostOneLine keeps names and paths from breaking the line layout.
    std::string out = "state " + qxHostOneLine(d.path) + "\n";
    out += "  " + std::to_string(d.bytes) + " bytes, " + (d.header.compressed ? "compressed" : "plain") +
           ", preset version " + std::to_string(d.header.presetVersion) + ", body version " +
           std::to_string(d.bodyVersion) + "\n";
    out += "  saved at " + number(d.header.tempo, 2) + " BPM, " + number(d.header.sampleRate, 0) + " Hz\n";
    out += "  program " + (d.hasProgram ? std::to_string(d.program) : std::string("not stored")) +
           ", name \"" + qxHostOneLine(d.name) + "\"\n";
    out += "  current pattern " + std::to_string(d.currentPattern) + ", swing " + number(d.swing, 3) +
           ", dry/wet " + number(d.dryWet, 3) + " (mix mode " + std::to_string(d.mixMode) + ")\n";
    out += "effect order, first to last:\n";
    for (size_t i = 0; i < d.order.size(); ++i) {
        char line[128];
        // The 128-byte buffer truncates a very long effect name.
        std::snprintf(line, sizeof line, "  %2zu. %-16s lane %-2d %s\n", i + 1, d.order[i].effect.c_str(),
                      int(d.order[i].lane), d.order[i].on ? "On" : "Off");
        out += line;
    }
    for (const T2ShownPattern& p : d.patterns) {
        out += "pattern " + std::to_string(p.number) + (p.current ? " (current)" : "") + ": loop " +
               steps(p.loopFirstStep, p.loopLastStep) + ", step rate " + p.stepRate + "\n";
        // An empty pattern can appear here only because it is the current one.
        if (p.lanes.empty()) out += "  no zones\n";
        for (const T2ShownLane& l : p.lanes) {
            char head[64];
            std::snprintf(head, sizeof head, "  %-16s %-3s ", l.effect.c_str(), l.on ? "On" : "Off");
            out += head;
            for (size_t i = 0; i < l.zones.size(); ++i) {
                const T2ShownZone& z = l.zones[i];
                out += (i ? ", " : "") + steps(z.firstStep, z.lastStep);
                // The first mode opens " (" and the last closes it, giving for example "steps 5-8
                // (Cutoff: sine LFO)".
                for (size_t m = 0; m < z.modes.size(); ++m)
                    out += (m ? ", " : " (") + z.modes[m].first + ": " + z.modes[m].second +
                           (m + 1 == z.modes.size() ? ")" : "");
            }
            out += "\n";
        }
    }
    // With no assignments, "none" goes on the heading line itself.
    out += "MIDI controller assignments:" + std::string(d.assignments.empty() ? " none\n" : "\n");
    for (const T2ShownAssignment& a : d.assignments)
        out += "  CC " + std::to_string(a.controller) + ": " + a.target + ", " + a.setting + "; " +
               a.pattern + ", " + a.zone + "\n";
    out += "parameters away from their defaults (the values of a new instance):" +
           std::string(d.changed.empty() ? " none\n" : "\n");
    // Each line shows the value a new instance would have when the caller supplied one.
    for (const T2ChangedParameter& c : d.changed) out += t2ParameterLine(c.parameter, parameterExtra(c));
    return out;
}

std::string t2StateJson(const T2StateDescription& d) {
    std::string out = "{\n";
    // Strings go through jsonText, so any byte sequence yields valid JSON.
    out += "  \"file\": " + jsonText(d.path) + ",\n";
    out += "  \"bytes\": " + std::to_string(d.bytes) + ",\n";
    out += "  \"compressed\": " + std::string(d.header.compressed ? "true" : "false") + ",\n";
    out += "  \"preset_version\": " + std::to_string(d.header.presetVersion) + ",\n";
    out += "  \"body_version\": " + std::to_string(d.bodyVersion) + ",\n";
    out += "  \"tempo\": " + jsonNumber(d.header.tempo) + ",\n";
    out += "  \"sample_rate\": " + jsonNumber(d.header.sampleRate) + ",\n";
    // A state without stored program settings gives null rather than a number.
    out += "  \"program\": " + (d.hasProgram ? std::to_string(d.program) : std::string("null")) + ",\n";
    out += "  \"name\": " + jsonText(d.name) + ",\n";
    out += "  \"current_pattern\": " + std::to_string(d.currentPattern) + ",\n";
    out += "  \"swing\": " + jsonNumber(d.swing) + ",\n";
    out += "  \"dry_wet\": " + jsonNumber(d.dryWet) + ",\n";
    out += "  \"mix_mode\": " + std::to_string(d.mixMode) + ",\n";
    // The effect order repeats lanes without zones; zones appear only under patterns.
    out +=
        "  \"effect_order\": " + jsonArray(d.order, [](const T2ShownLane& l) { return jsonLane(l, false); }) +
        ",\n";
    out += "  \"patterns\": " + jsonArray(d.patterns, jsonPattern) + ",\n";
    out += "  \"midi_assignments\": " + jsonArray(d.assignments, jsonAssignment) + ",\n";
    // The last key has no trailing comma, as JSON requires.
    out += "  \"parameters_changed\": " + jsonArray(d.changed, jsonChanged) + "\n";
    return out + "}\n";
}
