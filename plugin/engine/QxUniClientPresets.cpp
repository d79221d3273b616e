// Preset files (the whole state) and single-effect presets (one zone), with their dialogs.
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "QxChunkBankManager.h"
#include "QxFileChooser.h"
#include "QxFileio.h"
#include "QxLIB.h"
#include "QxMSGBOX.h"
#include "QxRegistry.h"
#include "QxString.h"
#include "QxUniClient.h"
#include "QxUniClientEditor.h"
#include "SysSafeFile.h"
#include "T2StateBody.h"

namespace {

constexpr const char* kProductName = "Tessaly2";
constexpr const char* kPresetExtension = "qxt2";
constexpr const char* kEffectPresetExtension = "qxts";
constexpr const char* kPresetFolderKey = "presetsavepath";
constexpr const char* kNoEffectPreset = "Load Preset";

std::string applicationName() {
    const std::string name = QxLIB::getApplicationName();
    return name.empty() ? std::string(kProductName) : name;
}

std::string presetName(const std::string& path) {
    return getFileNameWithoutExtension(getFileNameWithExtension(path));
}

// The five header words of a file, or false when it holds fewer than 20 bytes.
bool readFileHeader(const std::string& path, uint32_t (&head)[kQxChunkHeaderWords]) {
    QxFileio io;
    return io.readfrompath(path.c_str(), head, sizeof(head));
}

// Why the file is no preset this version reads by its first 20 bytes ("" when they are a chunk
// header of this version or an older one), which go into head; a foreign magic or a newer version
// also gets the words the user is told.
std::string headerRefusal(const std::string& file, uint32_t (&head)[kQxChunkHeaderWords],
                          std::string& notice) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(file, ec);
    if (ec) return "cannot read '" + file + "'";
    if (bytes < sizeof head) return qxHeaderRefusal(QxHeaderResult::tooShort, QxChunkHeader(), size_t(bytes));
    if (!readFileHeader(file, head)) return "cannot read '" + file + "'";
    if (!qxIsValidChunkMagic(head[4])) {
        notice = "\t This is no valid " + applicationName() + " format!";
        QxChunkHeader header;
        header.magic = head[4];
        return qxHeaderRefusal(QxHeaderResult::invalidMagic, header, 0);
    }
    if (head[1] > static_cast<uint32_t>(kT2StatePresetVersion)) {
        notice = std::string("preset was written with a newer version of ") + kProductName;
        return "made by a newer version (preset version " + std::to_string(head[1]) +
               ", this one reads up to " + std::to_string(kT2StatePresetVersion) + ")";
    }
    return std::string();
}

// Why a file whose header was fine did not load whole: a size word that does not fit it, or it went away.
std::string bodyRefusal(const std::string& file, const uint32_t (&head)[kQxChunkHeaderWords]) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(file, ec);
    QxChunkHeader header;
    header.size = head[0];
    const bool cut = !ec && (head[0] < kQxChunkHeaderWords || uint64_t(head[0]) * 4 > bytes);
    return cut ? qxHeaderRefusal(QxHeaderResult::badSize, header, size_t(bytes))
               : "cannot read '" + file + "'";
}

// The editor's all-keys flag while a save dialog is open.
void grabEditorKeys(AudioEffectX* effect, bool grab) {
    auto* client = dynamic_cast<QxUniClient*>(effect);
    if (client && client->getClientEditor()) client->getClientEditor()->grabAllKeys(grab);
}

const bool s_grabHookInstalled = [] {
    QxFileChooser::s_grabAllKeys = grabEditorKeys;
    return true;
}();

} // namespace

std::string QxUniClient::getPresetDir(int fx) {
    QxRegistry registry(kProductName);
    char text[QxRegistry::kTextSize] = {};
    // without a content folder there is no folder to start in
    if (!registry.getkeyvalue("contentpath", text) || !*text) return std::string();
    std::string folder = text;
    if (folder.back() != '/') folder += '/';
    if (fx == -1) return folder + "Presets/";
    folder += "Effect Presets/";
    const std::string name = engine.getFXName(fx);
    return name.empty() ? folder : folder + name + "/";
}

// ---- whole-state presets ----

bool QxUniClient::load(const char* path, bool silent) {
    return loadPresetFile(path, silent, nullptr);
}

bool QxUniClient::loadPresetFile(const char* path, bool silent, const LoadOrigin* given) {
    std::string file = path ? path : "";
    if (!path) {
        QxFileChooser chooser(this, (applicationName() + " Preset").c_str(), kPresetExtension);
        if (!chooser.load(file, kPresetFolderKey) || file == "EMPTY") return true;
    }
    // every refusal has its reason; a load the user asked for tells it
    const auto refuse = [&](const std::string& reason, const std::string& notice = std::string()) {
        refuseLoad(reason, notice);
        if (!silent) tellLoadRefusal(presetName(file));
        return false;
    };
    uint32_t head[kQxChunkHeaderWords] = {};
    std::string notice;
    if (const std::string why = headerRefusal(file, head, notice); !why.empty()) return refuse(why, notice);
    QxChunk chunk;
    if (!chunk.LoadFromFile(file.c_str(), true)) return refuse(bodyRefusal(file, head));
    // the name, bank and program go in with the state, under its handshake
    LoadOrigin origin;
    if (given) {
        origin = *given;
    } else {
        origin.name = presetName(file);
        if (bankManager) {
            origin.bank = bankManager->getBankIndex(getFolderName(file));
            if (origin.bank >= 0)
                origin.program =
                    bankManager->getBankProgramIndex(static_cast<unsigned long>(origin.bank), origin.name);
        }
    }
    if (loadState(chunk, false, true, false, &origin)) return true;
    if (!silent) tellLoadRefusal(presetName(file));
    return false;
}

bool QxUniClient::saveGlobalPreset(const char* path) {
    if (!path) {
        // The dialog runs beside the editor; the state is written when it closes (at once when a
        // responder answers, which is then what this returns).
        auto saved = std::make_shared<bool>(false);
        // the dialog starts in the user's preset folder or the last one saved into (a bank the
        // browser lists), made when missing
        char folder[QxRegistry::kTextSize] = {};
        if (getkeyvalue(kPresetFolderKey, folder) && *folder) {
            std::error_code ec;
            std::filesystem::create_directories(folder, ec);
        }
        QxFileChooser chooser(this, (applicationName() + " Preset").c_str(), kPresetExtension);
        chooser.startSave(std::string(), kPresetFolderKey, "Save File", nullptr,
                          [this, saved](bool chosen, const std::string& file) {
                              if (!chosen || presetName(file) == "EMPTY" || file.size() < 2) return;
                              *saved = saveGlobalPreset(file.c_str());
                              if (*saved) QxFileChooser::rememberFolder(kPresetFolderKey, file);
                          });
        return *saved;
    }
    const std::string file = path;
    applyPendingParameters();
    QxChunk chunk;
    {
        // the file carries the name it is saved under; the instance takes it once the file is written
        const EditorsLock editors(*this);
        const std::string previous = currentPresetName;
        currentPresetName = presetName(file);
        save(chunk, false, true);
        currentPresetName = previous;
    }
    QxFileio io;
    std::string why;
    if (chunk.hasOverrun() || !chunk.getBuffer() ||
        !io.writetopath(file.c_str(), chunk.getBuffer(), size_t(chunk.getCursor()) * 4, &why)) {
        QxMSGBOX("saving preset to '%s' failed: %s", file.c_str(),
                 qxsys::SysSafeFile::reason(file, why).c_str());
        return false;
    }
    {
        const EditorsLock editors(*this);
        currentPresetName = presetName(file);
    }

    if (bankManager) {
        const std::string folder = getFolderName(file);
        int bank = bankManager->getBankIndex(folder);
        if (bank >= 0) {
            bankManager->rescanBank(static_cast<unsigned long>(bank));
        } else {
            QxRegistry registry(kProductName);
            char root[QxRegistry::kTextSize] = {};
            if (registry.getkeyvalue("presetpath", root) && *root) bankManager->scanFolder(root, true);
            bank = bankManager->getBankIndex(folder);
        }
        const EditorsLock editors(*this);
        currentBank = bank >= 0 ? bank : 0;
    }
    return true;
}

// ---- single-effect presets ----

namespace {

// The body of a single-effect preset: its version, then the zone without its range.
void writeEffectPreset(QxChunk& chunk, const T2ZoneData* zone) {
    chunk.addInt(kT2SingleEffectPresetVersion);
    if (zone) zone->write(chunk, true);
}

} // namespace

void QxUniClient::save(int, QxChunk& chunk) {
    writeEffectPreset(chunk, clientEditor ? clientEditor->guiHelper.selectedZone : nullptr);
}

bool QxUniClient::load(int, QxChunk& chunk) {
    if (!clientEditor) return false;
    T2GuiHelper& gui = clientEditor->guiHelper;
    const int lane = gui.currentLane;
    if (lane < 0 || lane >= kT2NumLanes) return false;
    // The zones, and the effect when the zone sounds, take the preset as one change: the audio
    // thread reads both every block.
    const EditGuard guard(*this);
    T2ZoneContainer& k = engine.patterns[engine.playingPattern()][lane];
    T2ZoneData* target = gui.selectedZone ? gui.selectedZone : k.getDefaultZone();
    // follower coefficients at the rate the lanes run at, not the file's
    chunk.setSampleRate(sysInfo.sampleRate);
    bool hasZone = false;
    if (!t2ParseSingleEffectPreset(chunk, *target, hasZone)) return false;
    if (!hasZone) return true;

    const QxEffect* e = engine.effects[lane];
    const int n = e ? std::clamp<int>(e->numParameters, 0, kT2NumParamLanes) : 0;
    if (linkMode != 0.0f)
        for (auto& z : k.zones) {
            if (!z.isUsed() || &z == target) continue;
            for (int i = 0; i < n; ++i) {
                z.params[i].copySettingsFrom(target->params[i]);
                z.attributes[i] = target->attributes[i];
            }
        }
    if (engine.currentZone[lane] == target || engine.currentZone[lane] == nullptr)
        engine.doRealtimeUpdate(lane, target);
    return true;
}

bool QxUniClient::startEffectPresetSave(int fx, std::function<void(const std::string& name)> saved) {
    // the zone as it is now (the editor goes on while the dialog is open); without a selection
    // the lane's default zone, which the panel shows and a load then fills
    const T2ZoneData* selected = clientEditor ? clientEditor->guiHelper.selectedZone : nullptr;
    if (!selected && fx >= 0 && fx < kT2NumLanes)
        selected = engine.patterns[engine.playingPattern()][fx].getDefaultZone();
    auto zone = selected ? std::make_shared<T2ZoneData>(*selected) : nullptr;
    std::string folder = getPresetDir(fx);
    // the dialog starts in the folder the effect's preset menu lists
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
    }
    QxFileChooser chooser(this, (applicationName() + " FX Preset").c_str(), kEffectPresetExtension);
    return chooser.startSave(folder, kQxNoPreferenceKey, "Save File", nullptr,
                             [zone, saved](bool chosen, const std::string& file) {
                                 std::string name;
                                 if (chosen) {
                                     QxStreamChunk chunk;
                                     bool written = chunk.WriteToFile(file.c_str(), false);
                                     if (written) {
                                         writeEffectPreset(chunk, zone.get());
                                         chunk.close();
                                         written = !chunk.hasOverrun();
                                     }
                                     if (written)
                                         name = presetName(file);
                                     else
                                         QxMSGBOX(
                                             "saving preset to '%s' failed: %s", file.c_str(),
                                             qxsys::SysSafeFile::reason(file, chunk.lastError()).c_str());
                                 }
                                 if (saved) saved(name);
                             });
}

std::string QxUniClient::save(int fx) {
    auto name = std::make_shared<std::string>();
    // a responder answers at once; a dialog of the desktop answers later, to nobody here
    startEffectPresetSave(fx, [name](const std::string& saved) { *name = saved; });
    return *name;
}

std::string QxUniClient::load(int fx, const char* path) {
    std::string file = path ? path : getPresetDir(fx);
    if (!path) {
        QxFileChooser chooser(this, "Preset file", kEffectPresetExtension);
        if (!chooser.load(file, kQxNoPreferenceKey)) return kNoEffectPreset;
    }
    const auto refuse = [&file](const std::string& reason, const std::string& notice = std::string()) {
        if (!notice.empty())
            MBREAKT(notice.c_str());
        else
            QxMSGBOX("The effect preset \"%s\" cannot be loaded: %s", presetName(file).c_str(),
                     reason.c_str());
        return std::string(kNoEffectPreset);
    };
    uint32_t head[kQxChunkHeaderWords] = {};
    std::string notice;
    if (const std::string why = headerRefusal(file, head, notice); !why.empty()) return refuse(why, notice);
    if (head[4] != kQxMagicPlain) return refuse("a compressed or described state, not an effect preset");
    QxChunk chunk;
    if (!chunk.LoadFromFile(file.c_str(), true) || chunk.getMagic() != kQxMagicPlain)
        return refuse(bodyRefusal(file, head));
    if (!load(fx, chunk)) return refuse("not an effect preset this version reads, or its zone is damaged");
    return presetName(file);
}

// ---- maintenance ----

void __chunk2chunk(const char* path, QxUniClient* client) {
    if (!path || !client || !compareextension(path, kPresetExtension)) return;
    QxChunk probe;
    if (!probe.LoadFromFile(path, true)) return;
    if (!client->load(path, false)) return;
    T2Engine& engine = client->engine;
    for (auto& pattern : engine.patterns)
        for (int f = 0; f < kT2NumLanes; ++f) {
            const QxEffect* e = engine.effects[f];
            const int n = e ? std::clamp<int>(e->numParameters, 0, kT2NumParamLanes) : 0;
            T2ZoneData* z = pattern[f].getDefaultZone();
            for (int k = 0; k < n; ++k) {
                z->params[k].phase = 0.0f;
                z->params[k].rate = 0.047619f;
            }
        }
    if (client->saveGlobalPreset(path)) ++s_PresetCount;
}
