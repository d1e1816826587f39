/*
 * Turns one list of avcodec function names into variables that are called as ff::name. The list is
 * a macro that takes another macro X and applies it to each name in turn: here X declares, and in
 * the matching source file it defines, binds and clears, so one new entry covers all four uses. A
 * call through a variable is valid only between a successful BindAVCodec and UnbindAVCodec.
 * BindAVCodec itself relies on the order, since it calls avcodec_version through its variable once
 * the list is bound; a missing name is therefore reported before a wrong version is.
 */
#pragma once
// avcodec: one function variable per function the library calls, filled by name at run time.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
}

#include "convert/hesperix_utils.h"

#include <string>

// In binding order; every name must be present.
#define TW_AVCODEC_FUNCTIONS(X)                                                                    \
    X(av_bsf_alloc)                                                                                \
    X(av_bsf_free)                                                                                 \
    X(av_bsf_get_by_name)                                                                          \
    X(av_bsf_init)                                                                                 \
    X(av_bsf_receive_packet)                                                                       \
    X(av_bsf_send_packet)                                                                          \
    X(av_get_bits_per_sample)                                                                      \
    X(av_packet_alloc)                                                                             \
    X(av_packet_free)                                                                              \
    X(av_packet_ref)                                                                               \
    X(av_packet_rescale_ts)                                                                        \
    X(av_packet_unref)                                                                             \
    X(avcodec_alloc_context3)                                                                      \
    X(avcodec_close)                                                                               \
    X(avcodec_decode_subtitle2)                                                                    \
    X(avcodec_encode_subtitle)                                                                     \
    X(avcodec_find_decoder)                                                                        \
    X(avcodec_find_decoder_by_name)                                                                \
    X(avcodec_find_encoder)                                                                        \
    X(avcodec_find_encoder_by_name)                                                                \
    X(avcodec_flush_buffers)                                                                       \
    X(avcodec_free_context)                                                                        \
    X(avcodec_get_class)                                                                           \
    X(avcodec_get_name)                                                                            \
    X(avcodec_open2)                                                                               \
    X(avcodec_parameters_copy)                                                                     \
    X(avcodec_parameters_from_context)                                                             \
    X(avcodec_parameters_to_context)                                                               \
    X(avcodec_receive_frame)                                                                       \
    X(avcodec_receive_packet)                                                                      \
    X(avcodec_send_frame)                                                                          \
    X(avcodec_send_packet)                                                                         \
    X(avcodec_string)                                                                              \
    X(avsubtitle_free)                                                                             \
    X(av_packet_move_ref)                                                                          \
    X(av_packet_get_side_data)                                                                     \
    X(avcodec_version)

namespace convert {

namespace ff {
// The variables bear the same names as the C functions that the included headers declare globally,
// and the namespace keeps the two apart. Code in convert must write ff:: or have a using directive
// for ff in scope, as BindAVCodec has; a bare name without either means the library's own
// function, which has to be resolved at link time. Unbinding has an order to keep as well:
// TAVProbe::Close releases its decoder through ff::avcodec_free_context, so a probe with an open
// decoder has to be closed before UnbindAVCodec empties that variable.
TW_AVCODEC_FUNCTIONS(TW_DECLARE_STUB)
}

// Fills every variable in order and checks the library's major version; raises at the first
// missing name (every variable is empty again afterwards).
void BindAVCodec(const std::string& ALibName, sys::LibHandle AHandle);
// Empties every variable; the module itself is left alone.
void UnbindAVCodec();

} // namespace convert
