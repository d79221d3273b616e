/*
 * Application delegate that overrides the launch, terminate and secure-restorable-state hooks of
 * qxsys::NSApplicationDelegate.
 */
#pragma once
#include "SysApplication.h"

class AppDelegate : public qxsys::NSApplicationDelegate {
public:
    void applicationDidFinishLaunching() override;
    void applicationWillTerminate() override;
    bool applicationSupportsSecureRestorableState() override;
};
