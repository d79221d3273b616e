#include "AppDelegate.h"
#include "SysRemoval.h"
#include "ViewController.h"

#include <memory>

int main(int argc, char* argv[]) {
    // Started again under administrator rights to remove one of the product's entries.
    if (const int status = qxsys::runRemovalTool(argc, argv, resolveProductEntry); status >= 0) return status;
    AppDelegate delegate;
    return qxsys::NSApplicationMain(argc, argv, delegate, "Uninstall", std::make_unique<ViewController>());
}
