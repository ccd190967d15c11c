/*
 * Turns the bytes of a BMP, JPEG or GIF into one decoded frame and its EXIF orientation. The kind
 * comes from the leading signature. The size the header declares is checked against
 * kMaxPicturePixels before any decoder allocates for it, and a JPEG without an end-of-image marker
 * is refused outright. BMPs with bit-field masks go to DecodeBitfieldsBmp, and everything else
 * goes through the codec library, fed the whole file as one packet. JPEG frames then get full
 * colour range and the orientation read from their metadata.
 */
#include "converter/PictureDecoder.h"

#include "converter/BmpBitfields.h"
#include "converter/JpegLayout.h"
#include "converter/Orientation.h"
#include "converter/PictureFile.h"

#include <array>
#include <cstring>
#include <memory>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}

namespace revazavu {
namespace {

struct KindCodec {
    PictureKind kind;
    AVCodecID codec;
};

static constexpr std::array kCodecs = {
    KindCodec{PictureKind::Bmp, AV_CODEC_ID_BMP},
    KindCodec{PictureKind::Jpeg, AV_CODEC_ID_MJPEG},
    KindCodec{PictureKind::Gif, AV_CODEC_ID_GIF},
};

// The table holds one entry for each PictureKind, so an identified picture always finds its codec
// here.
AVCodecID CodecFor(PictureKind kind) {
    for (const KindCodec& k : kCodecs) {
        if (k.kind == kind)
            return k.codec;
    }
    return AV_CODEC_ID_NONE;
}

Failure ZeroSize(int64_t width, int64_t height) {
    return Failure{"zero-size picture (" + std::to_string(width) + " x " + std::to_string(height) +
                   ")"};
}

std::optional<Failure> CheckSize(int64_t width, int64_t height) {
    if (width == 0 || height == 0)
        return ZeroSize(width, height);
    // For the BMP and GIF sizes from DeclaredSize (at most 2^31 and 65535 a side), the int64
    // product cannot overflow. For example, 20000 x 15000 = 300,000,000 exceeds 268,435,456 and is
    // refused.
    if (width * height > kMaxPicturePixels)
        return Failure{"the picture is too large (" + std::to_string(width) + " x " +
                       std::to_string(height) + ")"};
    return std::nullopt;
}

const Failure kUndecodable{"the picture data is damaged or cut short and cannot be decoded"};

// The whole file as one packet: each of these decoders reads a complete file (a GIF's first
// image and nothing after it).
Expected<AvFramePtr> DecodeWithCodec(AVCodecID id, std::span<const uint8_t> bytes) {
    const AVCodec* codec = avcodec_find_decoder(id);
    if (codec == nullptr)
        return Failure{std::string("no decoder for ") + avcodec_get_name(id) + " pictures"};
    AvCodecContextPtr context(avcodec_alloc_context3(codec));
    AvPacketPtr packet(av_packet_alloc());
    AvFramePtr frame(av_frame_alloc());
    if (!context || !packet || !frame)
        return Failure{"out of memory"};
    context->thread_count = 1;
    // The decoder applies the same ceiling itself, which covers JPEGs whose frame header was not
    // found and sizes no header declared.
    context->max_pixels = kMaxPicturePixels;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return Failure{std::string("cannot start the ") + avcodec_get_name(id) + " decoder"};
    // av_new_packet takes an int and adds padding after the data, so the size plus that padding
    // must stay within an int.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) ||
        av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0)
        return Failure{"out of memory"};
    std::memcpy(packet->data, bytes.data(), bytes.size());

    if (avcodec_send_packet(context.get(), packet.get()) < 0)
        return kUndecodable;
    int result = avcodec_receive_frame(context.get(), frame.get());
    // EAGAIN means the decoder holds back its output until it gets more input. The null packet
    // ends the input, which makes it give up the buffered frame.
    if (result == AVERROR(EAGAIN)) {
        avcodec_send_packet(context.get(), nullptr);
        result = avcodec_receive_frame(context.get(), frame.get());
    }
    if (result < 0)
        return kUndecodable;
    return frame;
}

} // namespace

Expected<DecodedPicture> DecodePicture(std::span<const uint8_t> bytes) {
    const auto kind = IdentifyPicture(bytes);
    if (!kind)
        return Failure{"not a BMP, JPEG or GIF picture"};

    if (*kind == PictureKind::Jpeg) {
        const JpegLayout layout = ReadJpegLayout(bytes);
        // Without a frame header, the size limit is left to the decoder's max_pixels.
        if (layout.hasFrameHeader) {
            if (auto refused = CheckSize(layout.width, layout.height))
                return *refused;
        }
        if (!layout.reachesEnd)
            return Failure{"the JPEG data is cut short (it has no end-of-image marker)"};
    } else if (auto size = DeclaredSize(*kind, bytes)) {
        if (auto refused = CheckSize(size->width, size->height))
            return *refused;
    }

    auto frame = *kind == PictureKind::Bmp && IsBitfieldsBmp(bytes)
                     ? DecodeBitfieldsBmp(bytes)
                     : DecodeWithCodec(CodecFor(*kind), bytes);
    if (!frame)
        return frame.failure();
    // A header's size may be missing or may differ from what the decoder produced, so the result
    // is checked again.
    if ((*frame)->width <= 0 || (*frame)->height <= 0)
        return ZeroSize((*frame)->width, (*frame)->height);

    DecodedPicture picture;
    picture.frame = std::move(*frame);
    if (*kind == PictureKind::Jpeg) {
        // JPEG samples use the full 0..255 range whatever the decoder says of greyscale ones.
        picture.frame->color_range = AVCOL_RANGE_JPEG;
        // The orientation stays 1 when the JPEG carries no such tag, and other kinds never get
        // one.
        if (const AVDictionaryEntry* e =
                av_dict_get(picture.frame->metadata, "Orientation", nullptr, AV_DICT_MATCH_CASE))
            picture.orientation = ParseOrientation(e->value);
    }
    return picture;
}

Expected<DecodedPicture> DecodePictureFile(const std::string& path) {
    auto bytes = ReadPictureFile(path);
    if (!bytes)
        return bytes.failure();
    auto picture = DecodePicture(*bytes);
    if (!picture)
        return Failure{"\"" + path + "\": " + picture.error()};
    return picture;
}

} // namespace revazavu
