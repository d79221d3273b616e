#pragma once
// Envelope files (".qxe"): one plain framework chunk, the header then the envelope's record.
#include "QxFlexEnvelope.h"

// False when the path is too short or the file cannot be written.
bool qxSaveEnvelopeFile(QxFlexEnvelope& envelope, const char* path);
// False, and the envelope unchanged, for a file that is missing, not a chunk, or whose record the
// envelope refuses.
bool qxLoadEnvelopeFile(QxFlexEnvelope& envelope, const char* path, bool silent);
