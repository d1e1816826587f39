/*
 * Holds the single list of avutil functions that the converter calls through variables in
 * namespace ff. The list is a macro that takes another macro, so the declarations here and the
 * definitions, binding and clearing in the implementation file all come from the same names and
 * cannot drift apart. BindAVUtil has to succeed before a variable is called, and after
 * UnbindAVUtil they are empty again. Code that can run without the library tests a variable first,
 * as ResetOptions does with av_dict_free. A new function needs its name in the list and the
 * libavutil header that declares it.
 */
#pragma once
// avutil: one function variable per function the library calls, filled by name at run time.
extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/avstring.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
}

#include "convert/hesperix_utils.h"

#include <string>

// In binding order; every name must be present.
#define TW_AVUTIL_FUNCTIONS(X)                                                                     \
    X(av_audio_fifo_alloc)                                                                         \
    X(av_audio_fifo_free)                                                                          \
    X(av_audio_fifo_read)                                                                          \
    X(av_audio_fifo_realloc)                                                                       \
    X(av_audio_fifo_size)                                                                          \
    X(av_audio_fifo_write)                                                                         \
    X(av_channel_layout_copy)                                                                      \
    X(av_channel_layout_default)                                                                   \
    X(av_channel_layout_uninit)                                                                    \
    X(av_d2q)                                                                                      \
    X(av_dict_copy)                                                                                \
    X(av_dict_free)                                                                                \
    X(av_dict_get)                                                                                 \
    X(av_dict_set)                                                                                 \
    X(av_fast_realloc)                                                                             \
    X(av_find_nearest_q_idx)                                                                       \
    X(av_frame_alloc)                                                                              \
    X(av_frame_free)                                                                               \
    X(av_frame_get_buffer)                                                                         \
    X(av_frame_unref)                                                                              \
    X(av_free)                                                                                     \
    X(av_freep)                                                                                    \
    X(av_gcd)                                                                                      \
    X(av_get_bytes_per_sample)                                                                     \
    X(av_get_picture_type_char)                                                                    \
    X(av_get_pix_fmt)                                                                              \
    X(av_get_pix_fmt_name)                                                                         \
    X(av_get_pix_fmt_string)                                                                       \
    X(av_get_sample_fmt)                                                                           \
    X(av_get_sample_fmt_name)                                                                      \
    X(av_get_sample_fmt_string)                                                                    \
    X(av_gettime)                                                                                  \
    X(av_image_copy)                                                                               \
    X(av_image_fill_arrays)                                                                        \
    X(av_image_get_buffer_size)                                                                    \
    X(av_log)                                                                                      \
    X(av_log_default_callback)                                                                     \
    X(av_log_get_level)                                                                            \
    X(av_log_set_callback)                                                                         \
    X(av_log_set_level)                                                                            \
    X(av_malloc)                                                                                   \
    X(av_mallocz)                                                                                  \
    X(av_max_alloc)                                                                                \
    X(av_opt_find)                                                                                 \
    X(av_opt_get)                                                                                  \
    X(av_opt_get_int)                                                                              \
    X(av_opt_set)                                                                                  \
    X(av_parse_time)                                                                               \
    X(av_parse_video_rate)                                                                         \
    X(av_parse_video_size)                                                                         \
    X(av_realloc)                                                                                  \
    X(av_reduce)                                                                                   \
    X(av_rescale)                                                                                  \
    X(av_rescale_q)                                                                                \
    X(av_strdup)                                                                                   \
    X(av_strlcpy)                                                                                  \
    X(av_strstart)                                                                                 \
    X(av_channel_layout_from_mask)                                                                 \
    X(av_channel_layout_compare)                                                                   \
    X(av_frame_ref)                                                                                \
    X(av_frame_is_writable)                                                                        \
    X(av_opt_set_int)                                                                              \
    X(av_opt_set_double)                                                                           \
    X(av_pix_fmt_desc_get)                                                                         \
    X(av_image_fill_max_pixsteps)                                                                  \
    X(av_image_fill_black)                                                                         \
    X(av_frame_copy)                                                                               \
    X(av_frame_copy_props)                                                                         \
    X(av_strerror)                                                                                 \
    X(avutil_version)

namespace convert {

namespace ff {
// Each variable bears the name of the library function that the headers above declare at global
// scope. Code in convert therefore has to write ff::av_free, or bring ff into scope, to reach the
// variable; a bare av_free would otherwise mean the global function and call for linking against
// the library. A name that the loaded library does not export makes the whole binding fail, so
// adding one here also raises what is demanded of that library.
TW_AVUTIL_FUNCTIONS(TW_DECLARE_STUB)
}

// Fills every variable in order and checks the library's major version; raises at the first
// missing name (every variable is empty again afterwards).
void BindAVUtil(const std::string& ALibName, sys::LibHandle AHandle);
// Empties every variable; the module itself is left alone.
void UnbindAVUtil();

} // namespace convert
