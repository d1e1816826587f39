#pragma once
// A component that receives the application's events: every one that exists is called, the
// newest first, after the application's own handler. Several may exist at once (each skinned
// window frame keeps one), so one program part can hook the messages without taking the
// application's events from another.
#include "platform/vcl/forms.h"

namespace vcl {

class TApplicationEvents : public TComponent {
public:
    explicit TApplicationEvents(TComponent* AOwner);
    ~TApplicationEvents() override;

    // Every message before it is dispatched; setting Handled keeps it from its window (each
    // handler still sees it, and the last one to set Handled decides).
    TMessageEvent OnMessage;
    // Replaces the error box for exceptions that reach Application->HandleException.
    TExceptionEvent OnException;
    TIdleEvent OnIdle;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnMinimize;
    TNotifyEvent OnRestore;
};

namespace detail {
// The TApplicationEvents that exist, in the order they were made.
std::vector<TApplicationEvents*>& AppEventsList();
} // namespace detail

} // namespace vcl
