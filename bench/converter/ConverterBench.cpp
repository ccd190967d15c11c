// Converting a 12-megapixel camera-sized JPEG (4000 x 3000) with the real bmp2mpg, beside only
// decoding the same JPEG with the codec library in this process: the ratio is what the
// converter adds to the decoding it cannot avoid (process start, scaling, encoding, writing).
// The picture is made here with the codec library's JPEG encoder: smooth gradients under fine
// noise, so that it compresses about as a photograph does.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Size of the generated picture; DecodeOnce also rejects a decoded frame of any other size.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kRuns = 5;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Returns the encoded bytes, or an empty vector when the encoder cannot be opened, which main
// treats as failure.
std::vector<uint8_t> MakeJpeg() {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = kWidth;
    c->height = kHeight;
    c->pix_fmt = AV_PIX_FMT_YUVJ420P;
    c->time_base = {1, 25};
    // With QSCALE the encoder keeps a fixed quantizer instead of aiming at a bit rate;
    // global_quality gives it in lambda units, here scale 3, and the frame gets the same value
    // further down.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = 3 * FF_QP2LAMBDA;
    std::vector<uint8_t> jpeg;
    if (avcodec_open2(c, codec, nullptr) < 0)
        return jpeg;

    AVFrame* f = av_frame_alloc();
    f->width = kWidth;
    f->height = kHeight;
    f->format = AV_PIX_FMT_YUVJ420P;
    av_frame_get_buffer(f, 0);
    // One linear congruential step per pixel; its top six bits, noise >> 26, give noise from 0 to
    // 63.
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            // Horizontal ramp 0 to 159 plus vertical ramp 0 to 79 plus noise: at x = 2000, y =
            // 1500 that is 80 + 40 + 0..63, and the sum can reach 301, hence the clamp.
            const int v = (x * 160 / kWidth) + (y * 80 / kHeight) + static_cast<int>(noise >> 26);
            f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
    }
    // Half-size chroma planes for 4:2:0; Cb rises from 96 to 159 left to right, Cr falls from 160
    // to 97 top to bottom.
    for (int y = 0; y < kHeight / 2; ++y) {
        for (int x = 0; x < kWidth / 2; ++x) {
            f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>(96 + x * 64 / (kWidth / 2));
            f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>(160 - y * 64 / (kHeight / 2));
        }
    }
    f->pts = 0;
    f->quality = c->global_quality;
    AVPacket* p = av_packet_alloc();
    // The null frame starts draining, so the loop collects every packet and stops when the encoder
    // has none left.
    if (avcodec_send_frame(c, f) == 0 && avcodec_send_frame(c, nullptr) == 0) {
        while (avcodec_receive_packet(c, p) == 0) {
            jpeg.insert(jpeg.end(), p->data, p->data + p->size);
            av_packet_unref(p);
        }
    }
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return jpeg;
}

// Decodes the whole JPEG once; false when the decoder gives no picture.
bool DecodeOnce(const std::vector<uint8_t>& jpeg) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    // One decoding thread, so the figure is single-thread decode time.
    c->thread_count = 1;
    AVPacket* p = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    bool ok = avcodec_open2(c, codec, nullptr) == 0 &&
              av_new_packet(p, static_cast<int>(jpeg.size())) == 0;
    if (ok) {
        std::copy(jpeg.begin(), jpeg.end(), p->data);
        ok = avcodec_send_packet(c, p) == 0 && avcodec_receive_frame(c, f) == 0 &&
             f->width == kWidth && f->height == kHeight;
    }
    av_frame_free(&f);
    av_packet_free(&p);
    avcodec_free_context(&c);
    return ok;
}

// Runs bmp2mpg as a child and waits; true only on a normal exit with status 0, so the timings
// include process start-up.
bool Convert(const fs::path& picture, const fs::path& work) {
    const std::string out = (work / "output.mpg").string();
    const pid_t pid = ::fork();
    // The child passes the picture, the output file, "1" and the work folder; _exit(127) runs only
    // if execl fails, and skips the exit handlers and stdio buffers copied from the parent.
    if (pid == 0) {
        ::execl(BMP2MPG_PATH, BMP2MPG_PATH, picture.c_str(), out.c_str(), "1", work.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Middle value after sorting; with kRuns = 5, the third of five.
    return v[v.size() / 2];
}

} // namespace

int main() {
    av_log_set_level(AV_LOG_QUIET);
    // mkdtemp fills in the X's in place, so pattern then names the created folder.
    char pattern[] = "/tmp/converter-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    const fs::path picture = dir / "camera.jpg";

    const std::vector<uint8_t> jpeg = MakeJpeg();
    if (jpeg.empty()) {
        std::fprintf(stderr, "cannot make the test JPEG\n");
        return 1;
    }
    // Only bmp2mpg reads this file; DecodeOnce works on the bytes in memory, so the decode timing
    // includes no file reading.
    std::ofstream(picture, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()),
               static_cast<std::streamsize>(jpeg.size()));
    std::printf("picture: %d x %d JPEG, %zu bytes\n", kWidth, kHeight, jpeg.size());

    std::vector<double> decode;
    std::vector<double> convert;
    for (int i = 0; i < kRuns; ++i) {
        auto start = Clock::now();
        if (!DecodeOnce(jpeg)) {
            std::fprintf(stderr, "decoding failed\n");
            return 1;
        }
        decode.push_back(Since(start));
        start = Clock::now();
        if (!Convert(picture, dir)) {
            std::fprintf(stderr, "bmp2mpg failed\n");
            return 1;
        }
        convert.push_back(Since(start));
    }
    // Each run overwrites the same output.mpg, so this is the last run's size.
    std::printf("output.mpg: %ju bytes\n",
                static_cast<uintmax_t>(fs::file_size(dir / "output.mpg")));
    std::error_code ec;
    fs::remove_all(dir, ec);

    const double d = Median(decode);
    const double c = Median(convert);
    std::printf("decode_only_seconds=%.3f (median of %d)\n", d, kRuns);
    std::printf("convert_seconds=%.3f (median of %d; limit 30)\n", c, kRuns);
    // For example, a 1.2 s conversion over a 0.4 s decode prints 3.00.
    std::printf("convert_vs_decode_ratio=%.2f\n", c / d);
    return 0;
}
