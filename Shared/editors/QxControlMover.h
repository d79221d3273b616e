#pragma once
// Small GUI helpers of the editors: a group of controls moved and shown together, a magnetic grid
// snap, a click-or-drag detector for slice-like controls and a visibility condition.
#include "QxCondition.h"
#include "QxControl.h"

#include <cstdint>
#include <vector>

// Moves a group of controls by offset × factor from the place each had when added, and shows or
// hides them together. The controls are borrowed.
class QxControlMover {
public:
    struct Entry {
        QxControl* control;
        int64_t left;
        int64_t top;
        bool added;
    };

    void addControl(QxControl* control);
    void setOffset(int dx, int dy) {
        offsetX = static_cast<float>(dx);
        offsetY = static_cast<float>(dy);
    }
    // A negative vis leaves the visibility alone.
    void checkUpdate(float x, float y, float vis);
    // Places and shows or hides every control again.
    void forceUpdate();
    void checkUpdateVisiblityOnly(float vis);

    float moveX = 0.f;
    float moveY = 0.f;
    float visibility = 1.f;
    std::vector<Entry> entries;
    float offsetX = 0.f;
    float offsetY = 0.f;
    int32_t redrawMode = 0;

private:
    void markDirty(QxControl* control);
};

// position snapped to the nearer of the grid line and the cell's magnetic point (magnet on a tie).
int calculateMagnetPosition(int position, int grid, int magnet);

// One call per mouse event of a slice-like control: pressed 0 is the release. A press released
// before it turned into a drag adds 1 to outClicks; during a drag outY follows y + dx.
void qxSliceMousing(float pressed, float dx, float y, float yStep, float& outY, float& outClicks);
// Forgets a gesture in progress (tests and a cancelled mouse).
void qxSliceMousingReset();

// True while the given control is visible.
class QxViewVisibleCondition : public QxCondition {
public:
    explicit QxViewVisibleCondition(QxControl* control = nullptr) : control(control) {}
    bool isTrue() override { return control != nullptr && control->isVisible(); }
    QxControl* control;
};
