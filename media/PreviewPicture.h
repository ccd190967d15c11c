#pragma once
// One decoded picture for the preview beside the folder tree: BMP, JPEG or GIF, decoded whole
// from memory, with its physical size in HIMETRIC (0.01 mm) taken from its pixel size and its
// resolution (96 dpi when the file gives none), drawn scaled onto a painter.

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class QPainter;

namespace revazavu {

class CPreviewPicture {
public:
    CPreviewPicture();
    virtual ~CPreviewPicture();
    CPreviewPicture(const CPreviewPicture&) = delete;
    CPreviewPicture& operator=(const CPreviewPicture&) = delete;

    // Releases what is held, then decodes the whole file. False (and nothing held) when the file
    // cannot be read or is no BMP, JPEG or GIF picture; no message.
    bool LoadFile(const std::string& path);
    // Decodes `count` bytes; on failure nothing is held.
    bool LoadFromBuffer(const uint8_t* data, std::size_t count);
    void Release();
    bool isLoaded() const { return m_pPicture != nullptr; }

    // Width and height in HIMETRIC; 0 x 0 when nothing is held.
    QSize GetSize() const;
    // Draws at (x, y) at the picture's physical size on the painter's device (its logical dots
    // per inch), times `scale`. False when nothing is held.
    bool DrawScaled(QPainter& painter, int x, int y, double scale) const;
    // Draws the whole picture into the rectangle (x, y, width, height) in device pixels.
    bool Draw(QPainter& painter, int x, int y, int width, int height) const;

    // The preview's fit factor for a picture of `himetric` size: a landscape picture is fitted
    // by its width to 5000, any other by its height to 4000. 0 for an empty size.
    static double FitFactor(QSize himetric);

private:
    std::unique_ptr<QImage> m_pPicture;
    QSize m_himetric;
};

} // namespace revazavu
