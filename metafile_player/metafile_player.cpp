#include "metafile_player/metafile_player.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdio>

#include "metafile_player/players.h"
#include "pictures/byte_reader.h"
#include "engine/errors.h"
#include "pictures/errors.h"
#include "pictures/metafile_reader.h"

namespace i2v {

void PrepareTextDrawing() {
  if (QCoreApplication::instance() != nullptr) return;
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
      if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    });
    return new QGuiApplication(argc, argv);
  }();
  (void)application;
}

void DrawMetafile(std::string_view bytes, Raster& into, const MetafileDrawOptions& options) {
  const auto deadline = std::chrono::steady_clock::now() + options.timeBudget;
  QImage image(into.Width(), into.Height(), QImage::Format_RGB32);
  if (into.Empty()) return;
  if (image.isNull()) throw OutOfMemoryError();
  const PackedColor b = options.background;
  image.fill(qRgb(static_cast<int>(b & 0xFF), static_cast<int>(b >> 8 & 0xFF),
                  static_cast<int>(b >> 16 & 0xFF)));
  try {
    ReadMetafile(bytes);
  } catch (const PictureError&) {
    return;
  }
  PrepareTextDrawing();
  // The content tells the two kinds apart, as it does for the checker.
  if (ByteReader(bytes).U32le(0) == 0x9AC6CDD7u) {
    metafile::PlayPlaceable(bytes, image, deadline);
  } else {
    metafile::PlayEnhanced(bytes, image, deadline);
  }
  for (std::int32_t y = 0; y < into.Height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    PackedColor* out = into.Row(y);
    for (std::int32_t x = 0; x < into.Width(); ++x) {
      out[x] = static_cast<PackedColor>(qRed(in[x]) | qGreen(in[x]) << 8 | qBlue(in[x]) << 16);
    }
  }
}

}  // namespace i2v
