#include "metafile_player/metafile_player.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdio>

#include "engine/errors.h"
#include "metafile_player/players.h"
#include "metafile_player/system_fonts.h"
#include "pictures/byte_reader.h"
#include "pictures/errors.h"
#include "pictures/metafile_reader.h"

namespace i2v {

void PrepareTextDrawing() {
  if (QCoreApplication::instance() != nullptr) {
    metafile::AddShippedFonts();
    return;
  }
  // Fonts need a QGuiApplication. A program without a window (the batch
  // converter, a test) gets one on the offscreen platform, which needs no
  // display; it lives until the process ends.
  static int argc = 3;
  static char name[] = "image2varnok";
  static char option[] = "-platform";
  static char platform[] = "offscreen";
  static char* argv[] = {name, option, platform, nullptr};
  static QGuiApplication* application = [] {
    // Such a program reports its own errors; Qt's notes about the desktop
    // it runs without (no runtime folder, say) would only confuse its output.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      // A failed write has nowhere left to be reported.
      if (type == QtFatalMsg) (void)std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    });
    metafile::PointOffscreenFontsAtSystem();
    return new QGuiApplication(argc, argv);
  }();
  (void)application;
  metafile::AddShippedFonts();
}

namespace {

QImage PlayOver(std::string_view bytes, int width, int height, PackedColor background,
                std::chrono::steady_clock::time_point deadline) {
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) throw OutOfMemoryError();
  image.fill(qRgb(static_cast<int>(background & 0xFF), static_cast<int>(background >> 8 & 0xFF),
                  static_cast<int>(background >> 16 & 0xFF)));
  PrepareTextDrawing();
  // The content tells the two kinds apart, as it does for the checker.
  if (ByteReader(bytes).U32le(0) == 0x9AC6CDD7u) {
    metafile::PlayPlaceable(bytes, image, deadline);
  } else {
    metafile::PlayEnhanced(bytes, image, deadline);
  }
  return image;
}

// A pixel within this many levels of black in every channel reads as black.
constexpr int kNearBlack = 8;

bool NearBlack(QRgb pixel) {
  return qRed(pixel) <= kNearBlack && qGreen(pixel) <= kNearBlack && qBlue(pixel) <= kNearBlack;
}

// At most 1 % of the pixels are more than a few levels from black.
bool AlmostAllBlack(const QImage& image) {
  const std::int64_t allowed = std::int64_t{image.width()} * image.height() / 100;
  std::int64_t others = 0;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      others += !NearBlack(row[x]);
      if (others > allowed) return false;
    }
  }
  return true;
}

// Whether the records painted any pixel: what they paint reads the same
// over two different pages, and what they leave shows the page.
bool PaintedAnything(const QImage& overOne, const QImage& overOther) {
  for (int y = 0; y < overOne.height(); ++y) {
    const auto* one = reinterpret_cast<const QRgb*>(overOne.constScanLine(y));
    const auto* other = reinterpret_cast<const QRgb*>(overOther.constScanLine(y));
    for (int x = 0; x < overOne.width(); ++x) {
      if (one[x] == other[x]) return true;
    }
  }
  return false;
}

}  // namespace

void DrawMetafile(std::string_view bytes, Raster& into, const MetafileDrawOptions& options) {
  const auto deadline = std::chrono::steady_clock::now() + options.timeBudget;
  if (into.Empty()) return;
  const int width = into.Width();
  const int height = into.Height();
  try {
    ReadMetafile(bytes);
  } catch (const PictureError&) {
    return;
  }
  QImage image = PlayOver(bytes, width, height, options.background, deadline);
  // Drawn again only within the time the first drawing left: a second
  // drawing cut short would show less than the first.
  const std::optional<PackedColor> page = options.darkDrawingBackground;
  if (page && *page != options.background && std::chrono::steady_clock::now() < deadline &&
      AlmostAllBlack(image)) {
    QImage again = PlayOver(bytes, width, height, *page, deadline);
    if (std::chrono::steady_clock::now() <= deadline && PaintedAnything(image, again)) {
      image = std::move(again);
    }
  }
  for (std::int32_t y = 0; y < height; ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    PackedColor* out = into.Row(y);
    for (std::int32_t x = 0; x < width; ++x) {
      out[x] = static_cast<PackedColor>(qRed(in[x]) | qGreen(in[x]) << 8 | qBlue(in[x]) << 16);
    }
  }
}

}  // namespace i2v
