/*
 * Decodes the first picture of a clip's best video stream and turns it into the album thumbnail.
 * DecodeFirstClipPicture opens the clip and picks the stream. It opens the stream's decoder
 * through OpenDecoder, then feeds packets until a sized frame comes out or kMaxPackets is reached.
 * WriteClipThumbnail first checks the work directory and removes any earlier thumbnail. It then
 * passes the decoded frame to MakeThumbnail and writes the result with WriteFileWhole. Each
 * failure message names the clip, through ClipFailure.
 */
#include "converter/ClipThumbnail.h"

#include "converter/OutputFile.h"
#include "converter/PictureConverter.h"
#include "converter/Thumbnail.h"

#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

namespace revazavu {
namespace {

struct InputDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputDeleter>;

// A damaged clip may hold broken packets before a good picture; past this many the clip is
// taken as one that cannot be decoded rather than read to its end.
constexpr int kMaxPackets = 2000;

Failure ClipFailure(const std::string& path, const std::string& why) {
    return Failure{"\"" + path + "\": " + why};
}

Expected<AvCodecContextPtr> OpenDecoder(const AVStream& stream, const std::string& path) {
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (codec == nullptr)
        return ClipFailure(path, "no decoder for the clip's pictures");
    AvCodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream.codecpar) < 0 ||
        avcodec_open2(context.get(), codec, nullptr) < 0)
        return ClipFailure(path, "the clip's picture decoder cannot be opened");
    return context;
}

} // namespace

Expected<AvFramePtr> DecodeFirstClipPicture(const std::string& clipPath) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, clipPath.c_str(), nullptr, nullptr) < 0)
        return ClipFailure(clipPath, "not a clip that can be read");
    // The context is wrapped only once the open has succeeded, so the failure path above has
    // nothing to close.
    InputPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return ClipFailure(clipPath, "not a clip that can be read");
    // The -1, -1 arguments ask for no particular or related stream, so the library chooses the
    // best video stream itself.
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return ClipFailure(clipPath, "the clip holds no pictures");
    auto decoder = OpenDecoder(*input->streams[index], clipPath);
    if (!decoder)
        return decoder.failure();

    AvPacketPtr packet(av_packet_alloc());
    AvFramePtr frame(av_frame_alloc());
    if (!packet || !frame)
        return ClipFailure(clipPath, "out of memory");
    // When reading ends, a null packet switches the decoder to draining, so pictures it still
    // holds back come out.
    bool draining = false;
    // Only packets of the chosen stream count toward the limit. Packets of other streams are
    // unreferenced without being counted.
    for (int packets = 0; packets < kMaxPackets;) {
        if (!draining) {
            const int read = av_read_frame(input.get(), packet.get());
            if (read < 0) {
                draining = true;
                avcodec_send_packet(decoder->get(), nullptr);
            } else {
                if (packet->stream_index == index) {
                    ++packets;
                    avcodec_send_packet(decoder->get(), packet.get()); // a bad packet is skipped
                }
                av_packet_unref(packet.get());
            }
        }
        // A receive is tried after every packet, because a decoder may need several packets before
        // its first frame. A frame without a size is not returned.
        const int got = avcodec_receive_frame(decoder->get(), frame.get());
        if (got == 0 && frame->width > 0 && frame->height > 0)
            return frame;
        // While reading, EAGAIN or an error only means more packets are needed. Once draining, any
        // result other than EAGAIN means no frame will come.
        if (draining && got != AVERROR(EAGAIN))
            break;
    }
    return ClipFailure(clipPath, "no picture of the clip can be decoded");
}

Status WriteClipThumbnail(const std::string& clipPath, const std::string& workDirectory) {
    // With no directory the thumbnail would land in the root folder.
    if (Status s = CheckWorkDirectory(workDirectory); !s)
        return s;
    // The path is built from a job holding the clip as its picture and the work directory; the
    // output path and fit digit stay empty.
    const std::string thumbnailPath = ThumbnailPath({clipPath, {}, {}, workDirectory});
    // The old thumbnail is removed before decoding, so any failure below leaves no picture from an
    // earlier run to be sent.
    if (Status s = RemoveOutput(thumbnailPath); !s)
        return s;
    auto picture = DecodeFirstClipPicture(clipPath);
    if (!picture)
        return picture.failure();
    auto thumbnail = MakeThumbnail(**picture);
    // MakeThumbnail's message does not carry the path, so the clip is prefixed to it.
    if (!thumbnail)
        return ClipFailure(clipPath, thumbnail.error());
    return WriteFileWhole(thumbnailPath, *thumbnail);
}

} // namespace revazavu
