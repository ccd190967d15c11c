/*
 * Runs the converter binary as a child process and captures both of its output streams. It also
 * reads back what the converter wrote: the MPEG-2 still goes through libavcodec's parser and
 * decoder and is converted to RGB with libswscale, and the RGB565 thumbnail is widened by hand.
 * The comparison helpers reduce clipped rectangles to mean colours and measure the largest
 * per-channel gap between them; GridDifference applies that to matching cells of two rectangles.
 * RunBmp2mpg must create the pipes, spawn, close the parent's write ends, drain, and only then
 * wait, in that order.
 */
#include "ConverterTestSupport.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

extern char** environ;

namespace revazavu::test {
namespace {

// Reads both pipes to their end without letting either fill up.
void Drain(int outFd, int errFd, std::string& out, std::string& err) {
    // Both pipes are read in one loop so the child never blocks on a full stderr pipe while stdout
    // is being read, or the other way round. Poll waits with no timeout until either end is
    // readable or hung up.
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            // A slot set to -1 is ignored by poll. A hang-up shows in revents, so the read below
            // returns 0 and the slot is closed.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

} // namespace

ProgramRun RunBmp2mpg(const std::vector<std::string>& args) {
    // The path is both the program to run and its argv[0]. posix_spawn, unlike posix_spawnp, does
    // no PATH search, so the path has to point at the file itself.
    std::vector<std::string> all = {BMP2MPG_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers point into `all`, which stays alive until the spawn has copied them. The
    // nullptr pushed next ends the argument list.
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int outPipe[2];
    int errPipe[2];
    // O_CLOEXEC keeps the child from inheriting stray pipe ends. The copies that dup2 places on
    // descriptors 1 and 2 do not carry the flag, so they survive exec.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent must drop its own write ends before draining. While the parent holds them,
    // neither pipe can reach end of file, and Drain would wait forever.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ProgramRun run;
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        throw std::runtime_error("cannot start " + all[0]);
    }
    // Draining comes before waitpid. A child that fills a pipe would otherwise block while the
    // parent waits for it to exit.
    Drain(outPipe[0], errPipe[0], run.out, run.err);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A signal death is reported the way shells report it, as 128 plus the signal number: a
    // SIGKILL (9) gives 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

DecodedStill DecodeStill(const std::filesystem::path& path) {
    DecodedStill still;
    std::vector<uint8_t> bytes = ReadBytes(path);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (avcodec_open2(context, codec, nullptr) < 0)
        throw std::runtime_error("cannot open the MPEG-2 decoder");

    // Takes every frame the decoder has ready. Each one is counted, but only the first fills the
    // size, aspect and picture fields.
    auto receive = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            if (still.frames++ > 0)
                continue;
            still.width = frame->width;
            still.height = frame->height;
            still.sarNum = frame->sample_aspect_ratio.num;
            still.sarDen = frame->sample_aspect_ratio.den;
            still.picture = QImage(frame->width, frame->height, QImage::Format_RGB888);
            SwsContext* sws = sws_getContext(frame->width, frame->height,
                                             static_cast<AVPixelFormat>(frame->format),
                                             frame->width, frame->height, AV_PIX_FMT_RGB24,
                                             SWS_POINT, nullptr, nullptr, nullptr);
            // The scaler writes straight into the QImage's buffer. The QImage's bytesPerLine is
            // used as the stride because its rows may be padded past width * 3.
            uint8_t* dst[4] = {still.picture.bits(), nullptr, nullptr, nullptr};
            int lines[4] = {static_cast<int>(still.picture.bytesPerLine()), 0, 0, 0};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, lines);
            sws_freeContext(sws);
        }
    };
    const uint8_t* data = bytes.data();
    int left = static_cast<int>(bytes.size());
    // Once the input is used up, the parser is called with null data and size 0, which flushes its
    // last buffered picture. The loop ends when no input is left and the parser yields nothing
    // more.
    for (;;) {
        uint8_t* out = nullptr;
        int outSize = 0;
        int used = av_parser_parse2(parser, context, &out, &outSize, left > 0 ? data : nullptr,
                                    left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        data += used;
        left -= used;
        if (outSize > 0) {
            packet->data = out;
            packet->size = outSize;
            avcodec_send_packet(context, packet);
            receive();
        } else if (left <= 0) {
            break;
        }
    }
    // A null packet puts the decoder into draining mode, so it releases any frames it still holds
    // for reordering.
    avcodec_send_packet(context, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    av_parser_close(parser);
    avcodec_free_context(&context);
    return still;
}

QImage ThumbnailImage(const std::vector<uint8_t>& bytes) {
    QImage image(176, 144, QImage::Format_RGB888);
    // Anything other than exactly 176 * 144 * 2 = 50688 bytes gives a null QImage.
    if (bytes.size() != 176u * 144u * 2u)
        return {};
    for (int y = 0; y < 144; ++y) {
        for (int x = 0; x < 176; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * 176 + x) * 2;
            // The high byte comes first. For example, bytes F8 00 make word 0xF800, which gives r
            // = 31, g = 0, b = 0.
            const int word = bytes[at] << 8 | bytes[at + 1];
            const int r = word >> 11 & 0x1F;
            const int g = word >> 5 & 0x3F;
            const int b = word & 0x1F;
            // Each channel is scaled from its own bit width to the 0 to 255 range: 31 becomes 255
            // for red and blue, and 63 becomes 255 for green.
            image.setPixel(x, y, qRgb(r * 255 / 31, g * 255 / 63, b * 255 / 31));
        }
    }
    return image;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Rgb MeanColour(const QImage& image, const QRect& rect) {
    Rgb sum;
    // The rectangle is clipped to the image first. An empty intersection leaves the sums at zero,
    // and the divisor below is clamped to 1, so the mean is black.
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            sum.r += qRed(p);
            sum.g += qGreen(p);
            sum.b += qBlue(p);
        }
    }
    const double n = std::max(1.0, static_cast<double>(r.width()) * r.height());
    return {sum.r / n, sum.g / n, sum.b / n};
}

int MaxChannel(const QImage& image, const QRect& rect) {
    int most = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            most = std::max({most, qRed(p), qGreen(p), qBlue(p)});
        }
    }
    return most;
}

double Distance(const Rgb& a, const Rgb& b) {
    // For example, (10, 20, 30) against (12, 15, 30) gives 5.
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

double GridDifference(const QImage& actual, const QRect& actualRect, const QImage& expected,
                      const QRect& expectedRect, int columns, int rows) {
    auto cell = [](const QRect& whole, int c, int r, int columns, int rows) {
        // Bounds come from width * c / columns, so the cells tile the rectangle with no gaps. With
        // a width of 10 and 3 columns the cells are 3, 3 and 4 pixels wide. The max(1, ...) keeps
        // each cell at least one pixel when the grid is finer than the rectangle.
        const int x0 = whole.left() + whole.width() * c / columns;
        const int x1 = whole.left() + whole.width() * (c + 1) / columns;
        const int y0 = whole.top() + whole.height() * r / rows;
        const int y1 = whole.top() + whole.height() * (r + 1) / rows;
        return QRect(x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0));
    };
    double worst = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            worst = std::max(
                worst, Distance(MeanColour(actual, cell(actualRect, c, r, columns, rows)),
                                MeanColour(expected, cell(expectedRect, c, r, columns, rows))));
        }
    }
    return worst;
}

} // namespace revazavu::test
