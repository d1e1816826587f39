#pragma once
// The root of the component classes: every object that raises events is a TObject, so a handler
// of type TNotifyEvent can receive any of them as its Sender.
#include <functional>

namespace vcl {

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

} // namespace vcl
