/*
 * Keeps the list of container-format functions, for reading and for writing files, and makes a
 * variable in ff out of each name. The list sets what a library must offer: a name added for one
 * caller makes BindAVFormat fail as a whole on a library without it, even for callers that never
 * use that function. Taking a name out removes its variable everywhere, so a leftover ff:: call to
 * it stops the build instead of failing at run time. The bind has to come before the first call,
 * and whatever was opened through these functions has to be closed before the unbind.
 */
#pragma once
// avformat: one function variable per function the library calls, filled by name at run time.
extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
}

#include "convert/hesperix_utils.h"

#include <string>

// In binding order; every name must be present.
#define TW_AVFORMAT_FUNCTIONS(X)                                                                   \
    X(av_codec_get_id)                                                                             \
    X(av_codec_get_tag)                                                                            \
    X(av_dump_format)                                                                              \
    X(av_filename_number_test)                                                                     \
    X(av_find_input_format)                                                                        \
    X(av_guess_codec)                                                                              \
    X(av_guess_format)                                                                             \
    X(av_interleaved_write_frame)                                                                  \
    X(av_pkt_dump_log2)                                                                            \
    X(av_read_frame)                                                                               \
    X(av_read_pause)                                                                               \
    X(av_read_play)                                                                                \
    X(av_sdp_create)                                                                               \
    X(av_seek_frame)                                                                               \
    X(av_write_trailer)                                                                            \
    X(avformat_alloc_context)                                                                      \
    X(avformat_alloc_output_context2)                                                              \
    X(avformat_close_input)                                                                        \
    X(avformat_find_stream_info)                                                                   \
    X(avformat_free_context)                                                                       \
    X(avformat_get_class)                                                                          \
    X(avformat_new_stream)                                                                         \
    X(avformat_open_input)                                                                         \
    X(avformat_write_header)                                                                       \
    X(avio_alloc_context)                                                                          \
    X(avio_closep)                                                                                 \
    X(avio_context_free)                                                                           \
    X(avio_feof)                                                                                   \
    X(avio_flush)                                                                                  \
    X(avio_open)                                                                                   \
    X(avio_seek)                                                                                   \
    X(avio_size)                                                                                   \
    X(av_stream_get_codec_timebase)                                                                \
    X(av_stream_get_parser)                                                                        \
    X(av_guess_frame_rate)                                                                         \
    X(av_index_search_timestamp)                                                                   \
    X(avformat_index_get_entry)                                                                    \
    X(avformat_version)

namespace convert {

namespace ff {
// These variables are empty before a bind and after an unbind, and a call through one does not
// test for that, so callers have to make sure first: TCustomAVProbe::CheckLibraries asks the
// loader before LoadFile uses any of them. A filled variable is not enough by itself, because
// callers also read the library's structures directly, such as nb_streams and codecpar in
// CountStreams. Their layout is fixed by the headers at build time and may change with the major
// version, which is why the bind compares the loaded library's version with
// LIBAVFORMAT_VERSION_MAJOR from those same headers.
TW_AVFORMAT_FUNCTIONS(TW_DECLARE_STUB)
}

// Fills every variable in order and checks the library's major version; raises at the first
// missing name (every variable is empty again afterwards).
void BindAVFormat(const std::string& ALibName, sys::LibHandle AHandle);
// Empties every variable; the module itself is left alone.
void UnbindAVFormat();

} // namespace convert
