#pragma once
// What a Tessaly2 state holds, for `tessaly2-host state show`: decoded by the plug-in's own state
// reader (t2ParseStateBytes), so the host keeps no second reader of the format, and named with
// the names the bundle gives its host parameters ("Filter - On/Off", "Filter - Cutoff", ...).
#include "QxHostInstance.h"
#include "QxHostStateFile.h"

#include <cstdint>
#include <string>
#include <vector>

struct T2StateBody;

// One lane's effect and its parameter lanes' names, as the bundle's host parameters tell them.
struct T2LaneNames {
    std::string effect;
    std::vector<std::string> parameters; // parameter lanes 0.. in order; "Dry/Wet" last when it has one
};

// A host parameter whose value differs from a new instance's.
struct T2ChangedParameter {
    QxHostParameterInfo parameter;
    bool hasNewValue = false;
    double newValue = 0;
};

// Steps count from 1, as the editor shows them.
struct T2ShownZone {
    int32_t firstStep = 0;
    int32_t lastStep = 0;
    std::vector<std::pair<std::string, std::string>> modes; // parameter, mode: the ones not raw
};

struct T2ShownLane {
    int32_t lane = 0; // 1..14
    std::string effect;
    bool on = false;
    std::vector<T2ShownZone> zones;
};

struct T2ShownPattern {
    int32_t number = 0; // 1..12
    bool current = false;
    int32_t loopFirstStep = 0;
    int32_t loopLastStep = 0;
    std::string stepRate;
    double stepsPerBeat = 0;
    std::vector<T2ShownLane> lanes; // in effect order, those with zones
};

struct T2ShownAssignment {
    int32_t controller = 0;
    std::string target;  // "Filter - Cutoff", "Filter - On/Off", a host parameter's name
    std::string setting; // "value" or a modulation setting
    std::string pattern; // "every pattern" or "pattern N"
    std::string zone;    // "every zone" or "zone id N"
};

struct T2StateDescription {
    std::string path;
    size_t bytes = 0;
    QxHostStateInfo header;
    int32_t bodyVersion = 0;
    std::string name;
    bool hasProgram = false;
    int32_t program = 0;
    int32_t currentPattern = 0; // 1..12
    float swing = 0;
    float dryWet = 0;
    int32_t mixMode = 0;
    std::vector<T2ShownLane> order; // every lane in effect order, without zones
    std::vector<T2ShownPattern> patterns;
    std::vector<T2ShownAssignment> assignments;
    std::vector<T2ChangedParameter> changed;
};

// One parameter as `describe` and `state show` list it: id, name, kind, value text and value, with
// `extra` inside the parentheses.
std::string t2ParameterLine(const QxHostParameterInfo& parameter, const std::string& extra = "");

// The values' texts as the plug-in words them, where the adapter's host texts say less: the
// pattern parameter as the pattern's number (not a percentage), and the master bypass "Off" while
// the plug-in plays and "On" while it is bypassed, as every other switch reads (the adapter's own
// text is "on" for a plug-in that is not bypassed). The rest keep the bundle's texts.
void t2WordValues(std::vector<QxHostParameterInfo>& parameters);

// The lanes' names from a parameter list (QxHostInstance::listParameters); lanes the list does not
// name get "lane N".
std::vector<T2LaneNames> t2LaneNamesFrom(const std::vector<QxHostParameterInfo>& parameters);

// Reads a state as the plug-in does: its header (QxHostStateFile::inspect), then its body with the
// plug-in's reader. False with the reason for a state either refuses.
bool t2ReadState(const std::vector<uint8_t>& bytes, QxHostStateInfo& header, T2StateBody& body,
                 std::string& error);

// Decodes a state. False with the reader's reason for a state it refuses.
bool t2DescribeState(const std::vector<uint8_t>& bytes, const std::vector<QxHostParameterInfo>& parameters,
                     T2StateDescription& description, std::string& error);

// The description as text lines, and as one JSON document.
std::string t2StateText(const T2StateDescription& description);
std::string t2StateJson(const T2StateDescription& description);
