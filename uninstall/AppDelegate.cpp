/*
 * Application delegate whose launch and quit hooks do nothing and which reports secure restorable
 * state as supported.
 */
#include "AppDelegate.h"

void AppDelegate::applicationDidFinishLaunching() {}

void AppDelegate::applicationWillTerminate() {}

bool AppDelegate::applicationSupportsSecureRestorableState() {
    return true;
}
