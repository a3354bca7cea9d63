// What records of both kinds embed: device-independent bitmaps and 8-bit text.
#include <QStringDecoder>

#include <cstdint>
#include <vector>

#include "metafile_player/players.h"
#include "pictures/dib.h"

namespace i2v::metafile {

namespace {

// An embedded bitmap larger than this is not part of a picture a console can
// show; skipping it keeps a run-length bitmap of a few bytes from claiming
// gigabytes.
constexpr std::int64_t kMostBitmapPixels = std::int64_t{1} << 24;

}  // namespace

namespace {

QImage Decode(const dib::Header& header, std::string_view bits) {
  {
    if (header.width <= 0 || header.height <= 0 ||
        std::int64_t{header.width} * header.height > kMostBitmapPixels)
      return {};
    Raster raster(header.width, header.height);
    dib::DecodePixels(header, bits, raster, nullptr);
    QImage image(header.width, header.height, QImage::Format_RGB32);
    for (std::int32_t y = 0; y < header.height; ++y) {
      const PackedColor* in = raster.Row(y);
      auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (std::int32_t x = 0; x < header.width; ++x) {
        // PackedColor is 0xBBGGRR.
        out[x] = qRgb(static_cast<int>(in[x] & 0xFF), static_cast<int>(in[x] >> 8 & 0xFF),
                      static_cast<int>(in[x] >> 16 & 0xFF));
      }
    }
    return image;
  }
}

}  // namespace

QImage DibImage(std::string_view info, std::string_view bits) {
  try {
    return Decode(dib::ReadHeader(info, std::nullopt), bits);
  } catch (const dib::Error&) {
    return {};
  }
}

QImage PackedDibImage(std::string_view dib) {
  try {
    const dib::Header header = dib::ReadHeader(dib, std::nullopt);
    if (header.tableEnd > dib.size()) return {};
    return Decode(header, dib.substr(header.tableEnd));
  } catch (const dib::Error&) {
    return {};
  }
}

QString DecodeText(std::string_view bytes, int charset) {
  // LOGFONT character sets and the code pages their 8-bit text is in.
  const char* encoding = "windows-1252";
  switch (charset) {
    case 2: return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    case 128: encoding = "Shift_JIS"; break;
    case 129: encoding = "windows-949"; break;
    case 134: encoding = "GBK"; break;
    case 136: encoding = "Big5"; break;
    case 161: encoding = "windows-1253"; break;
    case 162: encoding = "windows-1254"; break;
    case 163: encoding = "windows-1258"; break;
    case 177: encoding = "windows-1255"; break;
    case 178: encoding = "windows-1256"; break;
    case 186: encoding = "windows-1257"; break;
    case 204: encoding = "windows-1251"; break;
    case 222: encoding = "windows-874"; break;
    case 238: encoding = "windows-1250"; break;
    case 255: encoding = "IBM437"; break;
    default: break;
  }
  QStringDecoder decoder(encoding);
  if (!decoder.isValid())
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace i2v::metafile
