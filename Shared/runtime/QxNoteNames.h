#pragma once

// The framework's twelve note names, indexed by note mod 12 (C = 0).
inline constexpr const char* s_NoteNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                "F#", "G",  "G#", "A",  "A#", "B"};
