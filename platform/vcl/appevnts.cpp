/*
 * Keeps AppEventsList in step with object lifetimes: construction appends the pointer, destruction
 * erases it.
 */
#include "platform/vcl/appevnts.h"

#include <algorithm>

namespace vcl {

TApplicationEvents::TApplicationEvents(TComponent* AOwner) : TComponent(AOwner) {
    detail::AppEventsList().push_back(this);
}

TApplicationEvents::~TApplicationEvents() {
    std::erase(detail::AppEventsList(), this);
}

} // namespace vcl
