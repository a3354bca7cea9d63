#include "ui/field_text.h"

#include "app/codepage.h"

namespace i2v {
namespace {

QChar CharOfByte(unsigned char byte) {
  // Every character of the code page lies in the Basic Multilingual Plane.
  return QChar(static_cast<char16_t>(Cp1251ToUnicode(byte)));
}

char ByteOfChar(QChar c) {
  const auto byte = UnicodeToCp1251(c.unicode());
  return static_cast<char>(byte ? *byte : '?');
}

}  // namespace

QString OneLineTextFromBytes(std::string_view bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (char b : bytes) text.append(CharOfByte(static_cast<unsigned char>(b)));
  return text;
}

std::string OneLineTextToBytes(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  for (QChar c : text) bytes += ByteOfChar(c);
  return bytes;
}

QString KeepToCodePage(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // A surrogate pair is one character outside the code page: one "?".
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    out.append(UnicodeToCp1251(c.unicode()) ? c : QChar(u'?'));
  }
  return out;
}

QString MemoTextFromBytes(std::string_view bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char b = bytes[i];
    if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      text.append(u'\n');
      ++i;
    } else if (b == '\r') {
      text.append(QChar(kLoneCr));
    } else if (b == '\n') {
      text.append(QChar(kLoneLf));
    } else {
      text.append(CharOfByte(static_cast<unsigned char>(b)));
    }
  }
  return text;
}

std::string MemoLineToBytes(const QString& line) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(line.size()));
  for (QChar c : line) {
    if (c == QChar(kLoneCr)) {
      bytes += '\r';
    } else if (c == QChar(kLoneLf)) {
      bytes += '\n';
    } else {
      bytes += ByteOfChar(c);
    }
  }
  return bytes;
}

QString KeepToCodePageMultiLine(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\r') {
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      out.append(u'\n');
    } else if (c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
      out.append(u'\n');
    } else {
      if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
      out.append(UnicodeToCp1251(c.unicode()) ? c : QChar(u'?'));
    }
  }
  return out;
}

}  // namespace i2v
