/*
 * Keeps at most one queue timer per object, replacing it whenever the interval or the enabled
 * state changes.
 */
#include "platform/vcl/timers.h"

namespace vcl {

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), queue_(sys::ThreadQueue::CurrentShared()) {
    Update();
}

TTimer::~TTimer() {
    if (timerId_)
        queue_->KillTimer(timerId_);
}

void TTimer::SetInterval(uint32_t value) {
    if (value == interval_)
        return;
    interval_ = value;
    Update();
}

void TTimer::SetEnabled(bool value) {
    if (value == enabled_)
        return;
    enabled_ = value;
    Update();
}

// Any change restarts the period, as the system's timer does.
void TTimer::Update() {
    if (timerId_) {
        queue_->KillTimer(timerId_);
        timerId_ = 0;
    }
    if (enabled_ && interval_ > 0)
        timerId_ = queue_->AddTimer(interval_, [this] {
            // Tested at each tick because the constructor starts the timer before a handler can be
            // assigned. The handler may delete the timer, so nothing may use it after the call.
            if (OnTimer)
                OnTimer(this);
        });
}

} // namespace vcl
