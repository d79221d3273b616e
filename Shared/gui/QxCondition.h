#pragma once
// QxCondition: the redraw condition that expensive views ask once per tick. isTrue() says whether
// the owner must rebuild what it shows (a condition may change its own state when asked);
// forceUpdate() makes a later isTrue() answer true. GUI thread only.
class QxCondition {
public:
    virtual ~QxCondition() = default;
    virtual bool isTrue() = 0;
    virtual void forceUpdate() {}
};
