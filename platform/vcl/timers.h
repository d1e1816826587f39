#pragma once
// A timer on the creating thread's queue: OnTimer runs from that thread's message loop every
// Interval milliseconds while Enabled. Interval 0 stops the ticks. Forms own their timers.
#include "platform/core/threadqueue.h"
#include "platform/vcl/classes.h"

#include <cstdint>
#include <memory>

namespace vcl {

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner = nullptr);
    ~TTimer() override;

    uint32_t Interval() const { return interval_; }
    void SetInterval(uint32_t value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);

    TNotifyEvent OnTimer;

private:
    void Update();

    std::shared_ptr<sys::ThreadQueue> queue_;
    uint32_t interval_ = 1000;
    bool enabled_ = true;
    int timerId_ = 0;
};

} // namespace vcl
