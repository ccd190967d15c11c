#include "converter/StillEncoder.h"

#include "converter/AvHandles.h"

#include <array>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/rational.h>
}

namespace revazavu {
namespace {

static constexpr std::array<uint8_t, 4> kSequenceEndCode = {0x00, 0x00, 0x01, 0xB7};

// Main level limits: 15 Mbit/s and a video buffer of 1,835,008 bits. The encoder raises the
// quantiser of the one frame until it fits the buffer's initial fill.
constexpr int64_t kMainLevelBitRate = 15'000'000;
constexpr int kMainLevelBufferBits = 1'835'008;
// Fine quantisation for a picture that stays on screen; the buffer bounds it from below.
constexpr int kStillQuantiser = 2;

const Failure kEncodeFailed{"the MPEG-2 encoder failed"};

} // namespace

Expected<std::vector<uint8_t>> EncodeStill(const AVFrame& still, const StillFrameFormat& format) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
    if (codec == nullptr)
        return Failure{"no MPEG-2 video encoder in the codec library"};
    AvCodecContextPtr context(avcodec_alloc_context3(codec));
    AvPacketPtr packet(av_packet_alloc());
    if (!context || !packet)
        return Failure{"out of memory"};

    AVCodecContext& c = *context;
    c.width = format.width;
    c.height = format.height;
    c.pix_fmt = AV_PIX_FMT_YUV420P;
    c.time_base = AVRational{format.frameRateDen, format.frameRateNum};
    c.framerate = AVRational{format.frameRateNum, format.frameRateDen};
    // Pixel aspect = display aspect / frame aspect; the stream header then says "4:3".
    av_reduce(&c.sample_aspect_ratio.num, &c.sample_aspect_ratio.den,
              int64_t{format.displayAspectNum} * format.height,
              int64_t{format.displayAspectDen} * format.width, 255);
    c.gop_size = 0; // intra only
    c.max_b_frames = 0;
    c.thread_count = 1;
    c.flags |= AV_CODEC_FLAG_QSCALE;
    c.global_quality = kStillQuantiser * FF_QP2LAMBDA;
    c.rc_max_rate = kMainLevelBitRate;
    c.rc_buffer_size = kMainLevelBufferBits;
    c.intra_dc_precision = 2; // 10-bit DC: no banding in smooth skies
    c.color_range = AVCOL_RANGE_MPEG;
    c.colorspace = AVCOL_SPC_BT470BG;
    c.color_primaries = AVCOL_PRI_BT470BG;
    c.color_trc = AVCOL_TRC_GAMMA28;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return Failure{"cannot start the MPEG-2 encoder"};

    AVFrame* frame = av_frame_clone(&still);
    if (frame == nullptr)
        return Failure{"out of memory"};
    frame->pts = 0;
    frame->pict_type = AV_PICTURE_TYPE_I;
    frame->quality = c.global_quality;
    const int sent = avcodec_send_frame(context.get(), frame);
    av_frame_free(&frame);
    if (sent < 0 || avcodec_send_frame(context.get(), nullptr) < 0)
        return kEncodeFailed;

    std::vector<uint8_t> stream;
    for (;;) {
        const int result = avcodec_receive_packet(context.get(), packet.get());
        if (result == AVERROR_EOF)
            break;
        if (result < 0)
            return kEncodeFailed;
        stream.insert(stream.end(), packet->data, packet->data + packet->size);
        av_packet_unref(packet.get());
    }
    if (stream.empty())
        return kEncodeFailed;
    stream.insert(stream.end(), kSequenceEndCode.begin(), kSequenceEndCode.end());
    return stream;
}

} // namespace revazavu
