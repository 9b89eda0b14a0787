#pragma once

namespace pixvane {

// The window a capture started from. It steps aside so that a picture of
// the whole screen shows what lies under it, and comes back afterwards; the
// capture asks nothing else of it.
class CaptureHost {
  public:
    virtual ~CaptureHost() = default;
    // Off the screen; a minimised window stays as it is. True when
    // something was on the screen and has to be given time to go.
    virtual bool stepAside() = 0;
    // On the screen again, in whatever state it had (still minimised, say).
    virtual void comeBack() = 0;
};

}  // namespace pixvane
