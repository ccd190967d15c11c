#include "converter/StillComposer.h"

#include "converter/FitGeometry.h"
#include "converter/Orientation.h"

#include <array>
#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace revazavu {
namespace {

struct SwsDeleter {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

// Black in limited-range YUV.
constexpr uint8_t kBlackLuma = 16;
constexpr uint8_t kNeutralChroma = 128;

// The scaler reads these legacy full-range formats as their plain counterparts plus a range.
struct FullRangeAlias {
    AVPixelFormat alias;
    AVPixelFormat plain;
};
static constexpr std::array kFullRangeAliases = {
    FullRangeAlias{AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P},
    FullRangeAlias{AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV422P},
    FullRangeAlias{AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV444P},
    FullRangeAlias{AV_PIX_FMT_YUVJ440P, AV_PIX_FMT_YUV440P},
    FullRangeAlias{AV_PIX_FMT_YUVJ411P, AV_PIX_FMT_YUV411P},
};

bool IsFullRange(const AVFrame& frame) {
    if (frame.color_range == AVCOL_RANGE_JPEG)
        return true;
    for (const FullRangeAlias& a : kFullRangeAliases) {
        if (a.alias == frame.format)
            return true;
    }
    return false;
}

AVPixelFormat PlainFormat(AVPixelFormat format) {
    for (const FullRangeAlias& a : kFullRangeAliases) {
        if (a.alias == format)
            return a.plain;
    }
    return format;
}

void FillBlack(AVFrame& frame) {
    for (int y = 0; y < frame.height; ++y)
        std::memset(frame.data[0] + y * frame.linesize[0], kBlackLuma, frame.width);
    for (int plane = 1; plane <= 2; ++plane) {
        for (int y = 0; y < (frame.height + 1) / 2; ++y)
            std::memset(frame.data[plane] + y * frame.linesize[plane], kNeutralChroma,
                        (frame.width + 1) / 2);
    }
}

// A reference to `rect` of `frame` (no pixels copied). Bit-packed formats (1-bit monochrome)
// cannot start mid-byte, so they are widened to 8-bit grey first.
Expected<AvFramePtr> CropView(const AVFrame& frame, const PixelRect& rect) {
    AvFramePtr view;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    if (desc != nullptr && (desc->flags & AV_PIX_FMT_FLAG_BITSTREAM)) {
        auto grey = AllocateFrame(frame.width, frame.height, AV_PIX_FMT_GRAY8);
        if (!grey)
            return grey.failure();
        if (Status s = ScaleFrame(frame, **grey); !s)
            return s.failure();
        view = std::move(*grey);
    } else {
        view.reset(av_frame_clone(&frame));
        if (!view)
            return Failure{"out of memory"};
    }
    view->crop_left = static_cast<size_t>(rect.x);
    view->crop_top = static_cast<size_t>(rect.y);
    view->crop_right = static_cast<size_t>(view->width - rect.x - rect.width);
    view->crop_bottom = static_cast<size_t>(view->height - rect.y - rect.height);
    if (av_frame_apply_cropping(view.get(), AV_FRAME_CROP_UNALIGNED) < 0)
        return Failure{"cannot cut the picture to the frame"};
    return view;
}

} // namespace

Status ScaleFrame(const AVFrame& source, AVFrame& target) {
    const AVPixelFormat from = PlainFormat(static_cast<AVPixelFormat>(source.format));
    const auto to = static_cast<AVPixelFormat>(target.format);
    // Bicubic widens its filter with the reduction, so a photo shrunk many times over keeps no
    // aliasing; exact rounding keeps flat areas flat.
    std::unique_ptr<SwsContext, SwsDeleter> scaler(
        sws_getContext(source.width, source.height, from, target.width, target.height, to,
                       SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!scaler)
        return Failure{std::string("cannot scale pictures of format ") +
                       (av_get_pix_fmt_name(from) ? av_get_pix_fmt_name(from) : "unknown")};
    // BT.601 on both sides: JPEG defines its YCbCr so, and so does standard-definition video.
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
    const int targetFullRange = IsFullRange(target) ? 1 : 0;
    sws_setColorspaceDetails(scaler.get(), coefficients, IsFullRange(source) ? 1 : 0, coefficients,
                             targetFullRange, 0, 1 << 16, 1 << 16);
    if (sws_scale(scaler.get(), source.data, source.linesize, 0, source.height, target.data,
                  target.linesize) != target.height)
        return Failure{"cannot scale the picture"};
    return {};
}

Expected<AvFramePtr> ComposeStill(const DecodedPicture& picture, FitMode fit,
                                  const StillFrameFormat& format) {
    const AVFrame& stored = *picture.frame;
    const int orientation = picture.orientation;
    const bool swapped = SwapsSides(orientation);
    const int uprightWidth = swapped ? stored.height : stored.width;
    const int uprightHeight = swapped ? stored.width : stored.height;

    const Placement place = PlacePicture(uprightWidth, uprightHeight, fit, format);
    auto still = AllocateFrame(format.width, format.height, AV_PIX_FMT_YUV420P);
    if (!still)
        return still;
    (*still)->color_range = AVCOL_RANGE_MPEG;
    FillBlack(**still);

    auto view =
        CropView(stored, StoredRect(place.source, stored.width, stored.height, orientation));
    if (!view)
        return view.failure();
    // Scaled as stored into a frame of its own, then turned into place. The scaler may write
    // past the end of its lines, which would mark the black bars; and turning the small frame
    // is cheaper than turning a camera's full-size picture.
    const PixelRect& target = place.target;
    auto scaled = AllocateFrame(swapped ? target.height : target.width,
                                swapped ? target.width : target.height, AV_PIX_FMT_YUV420P);
    if (!scaled)
        return scaled.failure();
    (*scaled)->color_range = AVCOL_RANGE_MPEG;
    if (Status s = ScaleFrame(**view, **scaled); !s)
        return s.failure();
    AVFrame& out = **still;
    for (int plane = 0; plane <= 2; ++plane) {
        const int shift = plane == 0 ? 0 : 1;
        uint8_t* dst =
            out.data[plane] + (target.y >> shift) * out.linesize[plane] + (target.x >> shift);
        OrientPlane((*scaled)->data[plane], (*scaled)->linesize[plane], (*scaled)->width >> shift,
                    (*scaled)->height >> shift, dst, out.linesize[plane], orientation);
    }
    return still;
}

} // namespace revazavu
