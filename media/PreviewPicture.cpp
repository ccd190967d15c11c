/*
 * Loads a BMP, JPEG or GIF picture with Qt from a file or from memory. It keeps the decoded image
 * together with its size in hundredths of a millimetre, and draws it with a painter. Every load
 * calls Release first, so a failed load leaves no picture behind. The stored size comes from the
 * image's own resolution when it has one, else from 96 dpi. DrawScaled turns that size back into
 * device pixels at the painter's logical dpi, and Draw then stretches the image into the resulting
 * rectangle.
 */
#include "media/PreviewPicture.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QPaintDevice>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <array>
#include <limits>

namespace revazavu {
namespace {

constexpr int kHimetricPerInch = 2540;
constexpr int64_t kHimetricPerMetre = 100000;
constexpr int kDefaultDpi = 96;

// The formats the folder tree offers as pictures; the converter takes no others.
static constexpr std::array<const char*, 3> kFormats = {"bmp", "jpeg", "gif"};

int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

// a * b / c rounded half away from zero, as the platform's MulDiv does.
int MulDiv(int a, int b, int c) {
    // A zero divisor gives -1 instead of dividing.
    if (c == 0)
        return -1;
    int64_t product = int64_t{a} * b;
    // Rounds half away from zero by adding half the divisor to the magnitude: 7 * 3 / 2 = 10.5
    // becomes (21 + 1) / 2 = 11, and -7 * 3 / 2 becomes -11.
    int64_t half = (c < 0 ? -int64_t{c} : int64_t{c}) / 2;
    bool negative = (product < 0) != (c < 0);
    int64_t magnitude = (product < 0 ? -product : product) + half;
    int64_t quotient = magnitude / (c < 0 ? -int64_t{c} : int64_t{c});
    return ClampToInt(negative ? -quotient : quotient);
}

int PixelsToHimetric(int pixels, int dotsPerMetre) {
    // Adding half the divisor rounds to nearest: 96 px at 3780 dots per metre gives (9600000 +
    // 1890) / 3780 = 2540. This is called only with a positive resolution.
    return ClampToInt((int64_t{pixels} * kHimetricPerMetre + dotsPerMetre / 2) / dotsPerMetre);
}

int PixelsToHimetricAt96Dpi(int pixels) {
    // At 96 dpi, 96 px gives (96 * 2540 + 48) / 96 = 2540, one inch.
    return ClampToInt((int64_t{pixels} * kHimetricPerInch + kDefaultDpi / 2) / kDefaultDpi);
}

// A decoder leaves the resolution at the default of a new image when the file gives none;
// telling the two apart needs that default, which depends on the running application.
bool HasOwnResolution(const QImage& image) {
    // A new 1x1 image carries the application's default resolution to compare against.
    const QImage fresh(1, 1, QImage::Format_Mono);
    if (image.dotsPerMeterX() <= 0 || image.dotsPerMeterY() <= 0)
        return false;
    return image.dotsPerMeterX() != fresh.dotsPerMeterX() ||
           image.dotsPerMeterY() != fresh.dotsPerMeterY();
}

QSize HimetricSize(const QImage& image) {
    if (HasOwnResolution(image))
        return {PixelsToHimetric(image.width(), image.dotsPerMeterX()),
                PixelsToHimetric(image.height(), image.dotsPerMeterY())};
    return {PixelsToHimetricAt96Dpi(image.width()), PixelsToHimetricAt96Dpi(image.height())};
}

} // namespace

CPreviewPicture::CPreviewPicture() = default;
CPreviewPicture::~CPreviewPicture() = default;

bool CPreviewPicture::LoadFile(const std::string& path) {
    Release();
    QFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return false;
    return LoadFromBuffer(reinterpret_cast<const uint8_t*>(bytes.constData()),
                          static_cast<std::size_t>(bytes.size()));
}

bool CPreviewPicture::LoadFromBuffer(const uint8_t* data, std::size_t count) {
    Release();
    // The upper bound keeps the cast to qsizetype from wrapping.
    if (data == nullptr || count == 0 ||
        count > static_cast<std::size_t>(std::numeric_limits<qsizetype>::max()))
        return false;
    // fromRawData does not copy, so the caller's bytes must stay valid while they are decoded
    // here.
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    // The format is detected from the bytes, not from a file name; anything outside kFormats is
    // refused.
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (std::none_of(kFormats.begin(), kFormats.end(),
                     [&](const char* known) { return format == known; }))
        return false;
    QImageReader reader(&buffer, format);
    QImage image = reader.read();
    if (image.isNull())
        return false;
    m_himetric = HimetricSize(image);
    m_pPicture = std::make_unique<QImage>(std::move(image));
    return true;
}

void CPreviewPicture::Release() {
    m_pPicture.reset();
    m_himetric = QSize();
}

QSize CPreviewPicture::GetSize() const {
    return m_pPicture ? m_himetric : QSize(0, 0);
}

bool CPreviewPicture::DrawScaled(QPainter& painter, int x, int y, double scale) const {
    if (!m_pPicture)
        return false;
    const QPaintDevice* device = painter.device();
    // Without a paint device, 96 dpi is assumed.
    const int dpiX = device ? device->logicalDpiX() : kDefaultDpi;
    const int dpiY = device ? device->logicalDpiY() : kDefaultDpi;
    // Converts back to pixels: 2540 at 96 dpi gives MulDiv(2540, 96, 2540) = 96.
    const int width = MulDiv(m_himetric.width(), dpiX, kHimetricPerInch);
    const int height = MulDiv(m_himetric.height(), dpiY, kHimetricPerInch);
    return Draw(painter, x, y, static_cast<int>(width * scale), static_cast<int>(height * scale));
}

bool CPreviewPicture::Draw(QPainter& painter, int x, int y, int width, int height) const {
    if (!m_pPicture || !painter.isActive() || width < 0 || height < 0)
        return false;
    // Saving and restoring keeps the smoothing hint out of the caller's painter state.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(x, y, width, height), *m_pPicture);
    painter.restore();
    return true;
}

double CPreviewPicture::FitFactor(QSize himetric) {
    if (himetric.width() <= 0 || himetric.height() <= 0)
        return 0.0;
    // Scales the longer side to 5000 for landscape, or the height to 4000 otherwise: 10000 x 5000
    // gives 0.5.
    if (himetric.height() < himetric.width())
        return 5000.0 / himetric.width();
    return 4000.0 / himetric.height();
}

} // namespace revazavu
