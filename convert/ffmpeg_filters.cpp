// What happens to a decoded picture before it reaches the output streams: deinterlacing, the
// frame hooks (plug-ins, the before-hook answer, hook ranges, the application's custom hook) and
// the "vfilters" graph.
#include "convert/avfilter_stubs.h"
#include "convert/avutil_stubs.h"
#include "convert/ffmpeg.h"
#include "convert/hesperix_stubs.h"
#include "convert/swscale_stubs.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace convert {

namespace {

// Unit of AIst.Pts throughout. TakePictures converts sink time stamps into it, and both graphs'
// sources are opened with the same 1/AV_TIME_BASE.
const AVRational TimeBaseUS = {1, AV_TIME_BASE};

// Borrowed handles: source and sink belong to graph and die with it, so the three are set and
// cleared together.
struct GraphParts {
    AVFilterGraph* graph = nullptr;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
};

// A graph on one thread from a buffer source of pictures of the given kind (time stamps in µs)
// to a buffer sink, through AFilters parsed between the open output "in" on the last filter
// before it and the open input "out" on the first after it. With AScale a scale filter comes
// first; with AFormat >= 0 a format filter last. False, with the graph freed, on any failure.
bool OpenVideoGraph(GraphParts& AParts, int AWidth, int AHeight, int APixFmt, AVRational ASar,
                    const std::string& AScale, const std::string& AFilters, int AFormat,
                    int ASwsFlags) {
    AVFilterGraph* graph = ff::avfilter_graph_alloc();
    if (!graph)
        return false;
    graph->nb_threads = 1;
    AParts = {graph, nullptr, nullptr};
    // AParts.graph is the same pointer as the local graph, so freeing through it also ends every
    // filter created so far. The reset then clears the source and sink pointers that died with it.
    auto fail = [&] {
        ff::avfilter_graph_free(&AParts.graph);
        AParts = {};
        return false;
    };
    auto create = [&](const char* AName, const char* AInstance, const std::string& AArgs,
                      AVFilterContext*& AContext) {
        const AVFilter* filter = ff::avfilter_get_by_name(AName);
        return filter && ff::avfilter_graph_create_filter(&AContext, filter, AInstance,
                                                          AArgs.empty() ? nullptr : AArgs.c_str(),
                                                          nullptr, graph) >= 0;
    };
    // A 1920x1080 picture with pix_fmt 0 and aspect ratio 0/0 gives
    // "video_size=1920x1080:pix_fmt=0:time_base=1/1000000:pixel_aspect=0/1". The denominator is
    // forced above zero, and 0/1 still reads as an unknown ratio.
    const std::string args =
        FormatC("video_size=%dx%d:pix_fmt=%d:time_base=1/%d:pixel_aspect=%d/%d", AWidth, AHeight,
                APixFmt, AV_TIME_BASE, ASar.num, ASar.den > 0 ? ASar.den : 1);
    if (!create("buffer", "src", args, AParts.source) ||
        !create("buffersink", "out", "", AParts.sink))
        return fail();
    // The two ends that the parsed filters are put between. They move inwards when a scale or
    // format filter is added; with neither, the filters join source and sink directly.
    AVFilterContext* last = AParts.source;
    AVFilterContext* first = AParts.sink;
    if (AFormat >= 0) {
        const char* name = ff::av_get_pix_fmt_name(AVPixelFormat(AFormat));
        AVFilterContext* format = nullptr;
        if (!name || !create("format", "format", name, format) ||
            ff::avfilter_link(format, 0, AParts.sink, 0) < 0)
            return fail();
        first = format;
    }
    if (!AScale.empty()) {
        AVFilterContext* scale = nullptr;
        if (!create("scale", "scale", AScale, scale) ||
            ff::avfilter_link(AParts.source, 0, scale, 0) < 0)
            return fail();
        last = scale;
    }
    AVFilterInOut* outputs = ff::avfilter_inout_alloc();
    AVFilterInOut* inputs = ff::avfilter_inout_alloc();
    bool ok = outputs && inputs;
    if (ok) {
        outputs->name = ff::av_strdup("in");
        outputs->filter_ctx = last;
        outputs->pad_idx = 0;
        inputs->name = ff::av_strdup("out");
        inputs->filter_ctx = first;
        inputs->pad_idx = 0;
        // The parser takes the lists by address and leaves in them whatever stayed unlinked, so
        // both are freed afterwards whether it succeeded or not. Freeing a null list does nothing,
        // which also covers a failed allocation above.
        ok = ff::avfilter_graph_parse_ptr(graph, AFilters.c_str(), &inputs, &outputs, nullptr) >= 0;
    }
    ff::avfilter_inout_free(&inputs);
    ff::avfilter_inout_free(&outputs);
    if (!ok)
        return fail();
    // The option string belongs to the graph, so the old one is freed before it is replaced. This
    // has to come before the configuration, which uses the string for the scalers it inserts where
    // neighbouring filters disagree on a format.
    ff::av_freep(&graph->scale_sws_opts);
    graph->scale_sws_opts = ff::av_strdup(FormatC("flags=%d", ASwsFlags).c_str());
    // Formats, sizes and time bases of the links are settled here. Callers read them from the
    // sink's input link, so they may do that only after a true result.
    if (ff::avfilter_graph_config(graph, nullptr) < 0)
        return fail();
    return true;
}

// Every picture the sink has ready, each into ASlot and on to AHandOn with the stream's clock at
// the picture's time.
void TakePictures(TInputStreamRec& AIst, AVFilterContext* ASink, AVFrame*& ASlot,
                  const std::function<void(AVFrame*)>& AHandOn) {
    if (!ASlot && !(ASlot = ff::av_frame_alloc()))
        throw FFmpegException("av_malloc fail");
    // One picture put in may give none, one or several out. Any negative result ends the loop, be
    // it a need for more input, the end of the stream or an error.
    while (ff::av_buffersink_get_frame(ASink, ASlot) >= 0) {
        // The last filter sets the sink's time base, which need not be the source's: with 1/25, a
        // time stamp of 3 becomes 120000 µs. A picture without a time leaves the clock as it was.
        if (ASlot->pts != AV_NOPTS_VALUE)
            AIst.Pts = ff::av_rescale_q(ASlot->pts, ASink->inputs[0]->time_base, TimeBaseUS);
        try {
            AHandOn(ASlot);
        } catch (...) {
            // The slot is kept in the stream and used again, so it must be empty before the next
            // picture is taken, also when the hand-on throws.
            ff::av_frame_unref(ASlot);
            throw;
        }
        ff::av_frame_unref(ASlot);
    }
}

} // namespace

int TCustomFFmpeg::ConfigureFilters(TInputStreamRec& AIst, TOutputStreamRec& AOst) {
    const TFFmpegSettings& s = Settings;
    if (s.FrameTopBand || s.FrameBottomBand || s.FrameLeftBand || s.FrameRightBand) {
        LastError = "Cannot enable crop options and filters at the same time.";
        return -1;
    }
    AVCodecContext* enc = AOst.Codec;
    const AVCodecContext* dec = AIst.Codec;
    // Stays empty, and so adds no scale filter, when the encoder's size is the decoder's plus
    // padding. Otherwise the target is the encoder's size without padding: 1920x1080 with 60 rows
    // of padding above and below scales to 1920x960.
    std::string scale;
    if (enc->width != dec->width + s.FramePadLeft + s.FramePadRight ||
        enc->height != dec->height + s.FramePadTop + s.FramePadBottom)
        scale = FormatC("%d:%d:flags=%d", enc->width - s.FramePadLeft - s.FramePadRight,
                        enc->height - s.FramePadTop - s.FramePadBottom, Settings.SwsFlags);
    GraphParts parts;
    if (!OpenVideoGraph(parts, dec->width, dec->height, dec->pix_fmt, dec->sample_aspect_ratio,
                        scale, s.VFilters, enc->pix_fmt, Settings.SwsFlags))
        return -1;
    AIst.FilterGraph = parts.graph;
    AIst.FilterIn = parts.source;
    AIst.FilterOut = parts.sink;
    // Valid only because the graph is configured by now; its size is what the last filter really
    // gives.
    const AVFilterLink* link = parts.sink->inputs[0];
    const bool noPad = !(s.FramePadTop || s.FramePadBottom || s.FramePadLeft || s.FramePadRight);
    // Without padding the encoder follows the filters: a transpose that turns 1280x720 into
    // 720x1280 changes the encoder's size too. With padding, the filters must end at exactly
    // FrameWidth x FrameHeight, to which the bands are then added.
    if (noPad || (link->w == s.FrameWidth && link->h == s.FrameHeight)) {
        enc->width = link->w + s.FramePadLeft + s.FramePadRight;
        enc->height = link->h + s.FramePadTop + s.FramePadBottom;
        return 0;
    }
    LastError = "Cannot enable pad options and the filters which resize frame at the same time. "
                "(crop, rotate, scale, transpose, etc.)";
    return -1;
}

// Takes one picture, whose time must already be in AIst.Pts, or null at the end of the input. Each
// picture goes through the deinterlacer if wanted, then the hooks, then the "vfilters" graph; null
// travels the same way to draw out what the graphs still hold.
void TCustomFFmpeg::HandOnPicture(TInputStreamRec& AIst, int AIstIndex, AVPacket* APacket,
                                  AVFrame* APicture) {
    if (!Settings.DoDeinterlace) {
        FilterPicture(AIst, AIstIndex, APacket,
                      APicture ? PreProcessVideoFrame(AIst, APicture) : nullptr);
        return;
    }
    // The deinterlacer keeps a picture back until it has the next one, so pictures leave it with
    // their own times; at the end it gives the one it kept.
    if (APicture) {
        const AVRational sar = APicture->sample_aspect_ratio.num ? APicture->sample_aspect_ratio
                                                                 : AIst.Codec->sample_aspect_ratio;
        if (AIst.Deinterlacer) {
            // The link out of the source tells which size and format the graph was built for. A
            // buffer source is set up for one kind of picture, so a change in the middle of the
            // stream needs a new graph.
            const AVFilterLink* link = AIst.DeinterlaceIn->outputs[0];
            if (link->w != APicture->width || link->h != APicture->height ||
                link->format != APicture->format) {
                ff::avfilter_graph_free(&AIst.Deinterlacer);
                AIst.DeinterlaceIn = AIst.DeinterlaceOut = nullptr;
            }
        }
        if (!AIst.Deinterlacer) {
            GraphParts parts;
            // No scale and no format filter are asked for here. If opening fails, Deinterlacer
            // stays null: this picture goes on as it is, and the next one tries again.
            if (OpenVideoGraph(parts, APicture->width, APicture->height, APicture->format, sar, "",
                               "yadif=0:-1:0", -1, Settings.SwsFlags)) {
                AIst.Deinterlacer = parts.graph;
                AIst.DeinterlaceIn = parts.source;
                AIst.DeinterlaceOut = parts.sink;
            }
        }
        APicture->pts = AIst.Pts;
        // KEEP_REF leaves the caller's reference in place, so the picture is still there for the
        // fallback below, which hands it on without deinterlacing.
        if (!AIst.Deinterlacer ||
            ff::av_buffersrc_add_frame_flags(AIst.DeinterlaceIn, APicture,
                                             AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
            Log(0, "Deinterlacing failed.");
            FilterPicture(AIst, AIstIndex, APacket, PreProcessVideoFrame(AIst, APicture));
            return;
        }
    } else if (AIst.Deinterlacer &&
               ff::av_buffersrc_add_frame_flags(AIst.DeinterlaceIn, nullptr, 0) < 0) {
        Log(0, "Deinterlacing failed.");
    }
    if (AIst.Deinterlacer) {
        // The inner APicture hides the outer one, which still tells afterwards whether the input
        // has ended. With pictures at 0 and 40000 µs, putting in the second brings out the first,
        // and TakePictures sets AIst.Pts back to 0 before the hooks see it.
        TakePictures(AIst, AIst.DeinterlaceOut, AIst.Deinterlaced, [&](AVFrame* APicture) {
            FilterPicture(AIst, AIstIndex, APacket, PreProcessVideoFrame(AIst, APicture));
        });
        // After its end the graph takes no more pictures: the next input (join mode) makes
        // another.
        if (!APicture) {
            ff::avfilter_graph_free(&AIst.Deinterlacer);
            AIst.DeinterlaceIn = AIst.DeinterlaceOut = nullptr;
        }
    }
    // The end may reach the "vfilters" graph only after the deinterlacer's last picture has gone
    // through, since a graph takes nothing more after its end.
    if (!APicture)
        FilterPicture(AIst, AIstIndex, APacket, nullptr);
}

void TCustomFFmpeg::FilterPicture(TInputStreamRec& AIst, int AIstIndex, AVPacket* APacket,
                                  AVFrame* APicture) {
    // Without a "vfilters" graph the picture goes straight to the outputs, and the end needs no
    // action because nothing is held back here.
    if (!AIst.FilterIn) {
        if (APicture)
            HandOnFrame(AIst, AIstIndex, APacket, nullptr, 0, APicture, nullptr);
        return;
    }
    int ret;
    if (APicture) {
        // The graph's source counts in µs, so the stream's clock goes in unchanged. It is stamped
        // here because the picture may come from the decoder, the deinterlacer or the hook buffer.
        APicture->pts = AIst.Pts;
        if (!APicture->sample_aspect_ratio.num)
            APicture->sample_aspect_ratio = AIst.Codec->sample_aspect_ratio;
        ret = ff::av_buffersrc_add_frame_flags(AIst.FilterIn, APicture, AV_BUFFERSRC_FLAG_KEEP_REF);
    } else {
        ret = ff::av_buffersrc_add_frame_flags(AIst.FilterIn, nullptr, 0);
    }
    // A picture the graph refuses is logged and dropped. A failure at the end falls through, so
    // pictures that are already finished are still taken.
    if (ret < 0 && APicture) {
        Log(0, FormatFFmpegError(FormatC("Filtering a picture of stream #%d.%d", AIst.FileIndex,
                                         AIst.StreamIndex),
                                 ret));
        return;
    }
    // PictureRef must be a different slot from Deinterlaced: this loop can run inside the
    // deinterlacer's TakePictures, while that slot still holds the picture being handed on.
    TakePictures(AIst, AIst.FilterOut, AIst.PictureRef, [&](AVFrame* APicture) {
        HandOnFrame(AIst, AIstIndex, APacket, nullptr, 0, APicture, nullptr);
    });
}

// Returns the picture to go on with: APicture itself, perhaps changed in place, or FHookFrame. The
// latter stays owned by this object and may be overwritten by the next picture, so whoever needs
// it longer must take a reference.
AVFrame* TCustomFFmpeg::PreProcessVideoFrame(TInputStreamRec& AIst, AVFrame* APicture) {
    ++HookFrameCounter;
    const int64_t pts = AIst.Pts;
    // A custom hook comes before everything else: while it is set, neither the before-hook nor the
    // ranges are asked, and the plug-ins do not run.
    if (!OnCustomHook && Settings.UsingVHook) {
        if (OnBeforeHook) {
            try {
                OnBeforeHook(this, pts, HookAction);
            } catch (const std::exception& e) {
                Log(0, std::string("Error occurs OnBeforeHook: ") + e.what());
                HookAction = haStop;
            } catch (...) {
                Log(0, "Error occurs OnBeforeHook: ");
                HookAction = haStop;
            }
            // haStop is final, as the cleared flag keeps the handler from being asked again. Any
            // other answer counts for this picture only.
            if (HookAction == haStop)
                Settings.UsingVHook = false;
        } else if (HookRangeCount > 0) {
            HookAction = haIgnore;
            // Both bounds are inclusive, and the search starts at the last range that matched, so
            // ranges must be in rising order. With 0-1 s and 5-6 s, a picture at 3 s is ignored,
            // one at 5.5 s is hooked, and one at 7 s lies past the last range and ends hooking.
            for (int i = HookRangeIndex; i < HookRangeCount; ++i) {
                const THookRange& r = HookRanges[size_t(i)];
                if (r.StartUS <= pts && pts <= r.EndUS) {
                    HookRangeIndex = i;
                    HookAction = haContinue;
                }
                if (i == HookRangeCount - 1 && r.EndUS < pts) {
                    HookAction = haStop;
                    Settings.UsingVHook = false;
                }
            }
        }
    }
    const bool plugins = Settings.UsingVHook && HookAction == haContinue;
    if (!OnCustomHook && !plugins)
        return APicture;
    AVFrame* picture = APicture;
    if (!ff::av_frame_is_writable(APicture)) {
        // The decoder keeps its pictures for the ones that follow: the hooks change a copy in
        // the hook buffer, which then goes on in the picture's place.
        if (!FHookFrame)
            FHookFrame = ff::av_frame_alloc();
        // The buffer is used again only if it fits and nobody else holds it. The filter graph may
        // still have a reference to the previous picture, and writing then would change that one
        // too.
        bool ready = FHookFrame && FHookFrame->buf[0] && FHookFrame->format == APicture->format &&
                     FHookFrame->width == APicture->width &&
                     FHookFrame->height == APicture->height && ff::av_frame_is_writable(FHookFrame);
        if (FHookFrame && !ready) {
            // Drops only this reference; another holder keeps its pixels. It also resets the
            // fields, so format and size must be set again before a buffer can be allocated.
            ff::av_frame_unref(FHookFrame);
            FHookFrame->format = APicture->format;
            FHookFrame->width = APicture->width;
            FHookFrame->height = APicture->height;
            ready = ff::av_frame_get_buffer(FHookFrame, 0) >= 0;
        }
        // Without a copy to work on, the hooks are skipped for this picture and the unchanged
        // original goes on.
        if (!ready || ff::av_frame_copy(FHookFrame, APicture) < 0) {
            Log(0, "hook buf malloc error.");
            return APicture;
        }
        ff::av_frame_copy_props(FHookFrame, APicture);
        picture = FHookFrame;
    }
    if (OnCustomHook) {
        CustomHook(picture, pts);
    } else {
        // Only plane pointers and line sizes are copied, so what the plug-ins write lands in the
        // picture itself.
        THookPicture p;
        std::copy(picture->data, picture->data + 4, p.data);
        std::copy(picture->linesize, picture->linesize + 4, p.linesize);
        FrameHookProcess(FHooks, &p, picture->format, picture->width, picture->height, pts);
    }
    return picture;
}

// Shows the picture to the application as a bitmap and writes the changes back into it, so
// APicture must be writable. False means that hooking has been stopped.
bool TCustomFFmpeg::CustomHook(AVFrame* APicture, int64_t APts) {
    TBitmapConverter& c = FHookConverter;
    const int width = APicture->width, height = APicture->height;
    if (!FrameToBitmap(c, APicture->data, APicture->linesize, APicture->format, height, width)) {
        Log(0, "Cannot initialize the toRGB conversion context");
        StopHooking();
        return false;
    }
    // A handler that sets neither value has its changes kept and is called again. One that throws
    // loses its changes for this picture but stays installed.
    bool update = true, stop = false;
    vcl::TBitmap* bitmap = c.Bitmap;
    vcl::TCanvas* canvas = bitmap->Canvas();
    // The catches below let no exception out, so the unlock after them is reached every time.
    canvas->Lock();
    try {
        OnCustomHook(this, bitmap, HookFrameCounter, APts, update, stop);
    } catch (const std::exception& e) {
        Log(0, std::string("Error occurs OnCustomHook: ") + e.what());
        update = false;
    } catch (...) {
        Log(0, "Error occurs OnCustomHook: ");
        update = false;
    }
    canvas->Unlock();
    if (update) {
        // The rows go back into the picture the bitmap was made from: the frame itself when it
        // has the bitmap's format, else the converter's picture, converted back into the frame.
        // No copy reaches past the bitmap's rows or the picture's.
        const bool same = APicture->format == c.PictureFormat;
        uint8_t* target = same ? APicture->data[0] : c.PictureData[0];
        const int lines = same ? APicture->linesize[0] : c.PictureLinesize[0];
        const int rows = std::min(height, bitmap->Height());
        // Three bytes per pixel. A picture 1000 wide with lines of 3008 bytes and a bitmap the
        // handler made 800 wide copies min(3008, 3000, 2400) = 2400 bytes a row. A negative line
        // size counts as 0, so nothing is copied.
        const size_t rowBytes =
            std::min({size_t(std::max(lines, 0)), size_t(width) * 3, size_t(bitmap->Width()) * 3});
        for (int r = 0; r < rows; ++r)
            std::memcpy(target + ptrdiff_t(r) * lines, bitmap->ScanLine(r), rowBytes);
        if (!same) {
            // The old context is either returned again or freed and replaced, so the result must
            // go back into the same field. Size is equal on both sides; only the format changes.
            c.SecondScaler = ff::sws_getCachedContext(
                c.SecondScaler, width, height, AVPixelFormat(c.PictureFormat), width, height,
                AVPixelFormat(APicture->format), SWS_BICUBIC, nullptr, nullptr, nullptr);
            if (!c.SecondScaler) {
                Log(0, "Cannot initialize the fromRGB conversion context");
                stop = true;
            } else {
                ff::sws_scale(c.SecondScaler, c.PictureData, c.PictureLinesize, 0, height,
                              APicture->data, APicture->linesize);
            }
        }
    }
    // Comes after the write-back, so the picture on which the handler asks to stop still gets its
    // changes.
    if (stop)
        StopHooking();
    return !stop;
}

// Clearing the handler alone would not be enough: PreProcessVideoFrame would then turn to the
// plug-ins for the next picture, so their flag is cleared as well.
void TCustomFFmpeg::StopHooking() {
    OnCustomHook = nullptr;
    HookAction = haStop;
    Settings.UsingVHook = false;
}

bool TCustomFFmpeg::LoadFrameHooks(const std::vector<std::string>& AArguments) {
    if (FrameHookAdd(FHooks, AArguments) < 0)
        return false;
    // Kept only once the hooks were accepted. Each successful call replaces the list, so it holds
    // the arguments of the latest one.
    HookArguments = AArguments;
    return true;
}

void TCustomFFmpeg::ReleaseFrameHooks() {
    FrameHookRelease(FHooks);
    HookArguments.clear();
    // The library functions are pointers, and this one is null if it was not loaded. Freeing also
    // sets FHookFrame to null, so a later picture allocates a new one.
    if (ff::av_frame_free)
        ff::av_frame_free(&FHookFrame);
    ResetBitmapConverter(FHookConverter);
}

} // namespace convert
