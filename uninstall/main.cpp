#include "AppDelegate.h"
#include "ViewController.h"

#include <memory>

int main(int argc, char* argv[]) {
    AppDelegate delegate;
    return qxsys::NSApplicationMain(argc, argv, delegate, "Uninstall", std::make_unique<ViewController>());
}
