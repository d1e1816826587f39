#pragma once
// avfilter: one function variable per function the library calls, filled by name at run time.
extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include "convert/hesperix_utils.h"

#include <string>

// In binding order; every name must be present.
#define TW_AVFILTER_FUNCTIONS(X)                                                                   \
    X(av_buffersink_get_frame)                                                                     \
    X(av_buffersrc_add_frame_flags)                                                                \
    X(avfilter_get_by_name)                                                                        \
    X(avfilter_graph_alloc)                                                                        \
    X(avfilter_graph_config)                                                                       \
    X(avfilter_graph_create_filter)                                                                \
    X(avfilter_graph_free)                                                                         \
    X(avfilter_graph_parse_ptr)                                                                    \
    X(avfilter_inout_alloc)                                                                        \
    X(avfilter_inout_free)                                                                         \
    X(avfilter_link)                                                                               \
    X(avfilter_version)

namespace convert {

namespace ff {
TW_AVFILTER_FUNCTIONS(TW_DECLARE_STUB)
}

// Fills every variable in order and checks the library's major version; raises at the first
// missing name (every variable is empty again afterwards).
void BindAVFilter(const std::string& ALibName, sys::LibHandle AHandle);
// Empties every variable; the module itself is left alone.
void UnbindAVFilter();

} // namespace convert
