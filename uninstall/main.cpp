#include "AppDelegate.h"
#include "SysRemoval.h"
#include "ViewController.h"

#include <memory>

int main(int argc, char* argv[]) {
    // Started again under administrator rights to remove one entry (see SysAuthorization.h).
    if (const int status = qxsys::runRemovalTool(argc, argv); status >= 0) return status;
    AppDelegate delegate;
    return qxsys::NSApplicationMain(argc, argv, delegate, "Uninstall", std::make_unique<ViewController>());
}
