#include "QxUniClientEditor.h"

#include <cstdlib>

#include "QxLIB.h"
#include "QxRegistry.h"
#include "T2Engine.h"

namespace {
int runWithShell(const char* command) {
    return std::system(command);
}
} // namespace

int (*QxUniClientEditor::s_runCommand)(const char* command) = runWithShell;

QxUniClientEditor::QxUniClientEditor(QxUniClient* owner, T2Engine* sequencer, bool ownTimer)
    : client(owner), engine(sequencer), guiTimer(this, kTimerPeriodMs) {
    guiHelper.plugin = client;
    guiHelper.editor = this;
    guiHelper.engine = engine;
    if (engine) engine->guiHelper = &guiHelper;
    if (ownTimer || QxLIB::needsOwnTimer()) guiTimer.start();
}

QxUniClientEditor::~QxUniClientEditor() {
    guiTimer.stop();
    if (engine && engine->guiHelper == &guiHelper) engine->guiHelper = nullptr;
}

void QxUniClientEditor::update() {
    if (frameOpen) refreshRequested = true;
}

bool QxUniClientEditor::onTimer() {
    // the views' idle work joins here once the window exists
    return true;
}

std::string QxUniClientEditor::helpCommand(const char* installPath) {
    if (!installPath || !*installPath) return std::string();
    std::string folder(installPath);
    if (folder.back() != '/') folder += '/';
    folder += "Manual/";
    std::string quoted = "'";
    for (char c : folder) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += "'";
    return "open " + quoted;
}

void QxUniClientEditor::openHelp() {
    char path[QxRegistry::kTextSize] = {};
    QxRegistry registry("Tessaly2");
    if (!registry.getkeyvalue("installpath", path)) return;
    const std::string command = helpCommand(path);
    if (!command.empty() && s_runCommand) s_runCommand(command.c_str());
}
