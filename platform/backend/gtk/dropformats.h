#pragma once
// What another program's drag offers, in the window system's formats: links ("text/uri-list",
// "_NETSCAPE_URL", "text/x-moz-url") become "UniformResourceLocator" (or, for a list of local
// files, CF_HDROP), "text/html" becomes "HTML Format", and plain text CF_TEXT. Every format
// appears once, where the source first offers it.
#include "platform/win/ole.h"

#include <optional>
#include <string>
#include <vector>

namespace gtkscreen {

// A target of the drag worth fetching.
struct WantedTarget {
    enum Kind { Link, Html, Text } kind;
    std::string target;
};

// The targets to fetch, from the targets the source offers (in its order): one for each kind,
// in the order in which the source first offers that kind.
std::vector<WantedTarget> ChooseTargets(const std::vector<std::string>& offered);

// The drag's data from what those targets delivered (nullopt: nothing came); kinds that
// delivered nothing usable are left out.
win::DragData MakeDragData(const std::vector<WantedTarget>& wanted,
                           const std::vector<std::optional<std::string>>& received);

// The local path of a "file:" address; nullopt for any other address.
std::optional<std::string> PathOfFileUri(const std::string& uri);

} // namespace gtkscreen
