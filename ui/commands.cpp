// The window's four commands: Convert, Open picture, Save result, Save picture.
// Each is a thin handler over the conversion road (app/conversion.h) and the
// file functions; RunHandler shows whatever they throw in the error box.
#include <QFile>
#include <algorithm>
#include <cstring>
#include <exception>
#include <string_view>
#include <utility>

#include "app/available_memory.h"
#include "app/conversion.h"
#include "engine/errors.h"
#include "pictures/bmp_writer.h"
#include "pictures/file_io.h"
#include "pictures/png_writer.h"
#include "ui/application.h"
#include "ui/background_work.h"
#include "ui/captions.h"
#include "ui/unit1.h"

namespace i2v {
namespace {

// A name from a dialog or the command line as the program's paths are: UTF-8.
std::string FileSystemPath(const QString& name) { return name.toStdString(); }

// The result text as a run hands it on, in one buffer that grows by half
// (a mapping that grows in place).
struct ResultBuffer {
  LargeBuffer bytes;
  std::size_t size = 0;

  void Append(std::string_view piece) {
    if (piece.size() > bytes.size() - size) {
      const std::size_t required = size + piece.size();
      if (required < size) throw OutOfMemoryError();
      bytes.Resize(std::max({required, bytes.size() + bytes.size() / 2, std::size_t{1} << 16}));
    }
    std::memcpy(bytes.data() + size, piece.data(), piece.size());
    size += piece.size();
  }
};

}  // namespace

void TForm1::Button1Click(QObject* /*Sender*/) {
  // The settings in the order a run takes them: sampling mode, cell height,
  // cell width; the source; what code generation needs; the template.
  ConversionSettings settings;
  settings.SamplingMode = SamplingModeSetting();
  settings.Mixing = MixingSetting();
  settings.CellHeight = CellHeightSetting();
  settings.CellWidth = CellWidthSetting();

  // No picture yet: the source view is given an empty one. A picture
  // without pixels of its own is replaced by an empty one, so the view goes
  // blank as the run reads no cells.
  Picture* source = Image1->SourcePicture();
  if (source == nullptr) {
    Image1->SetSourcePicture(Picture{});
    source = Image1->SourcePicture();
  }
  const Raster& raster = TakeAsRaster(*source);
  Image1->PictureChanged();

  settings.MatchGlyph = MatchGlyphSetting();
  if (settings.MatchGlyph) settings.GlyphOffset = GlyphOffsetSetting();
  settings.LineTemplate = LineTemplateSetting();
  settings.LineBreakText = LineBreakTextSetting();
  // The run uses the template only once its lines are made; reading it
  // here changes nothing.
  settings.LocationTemplate = LocationTemplateSetting();
  // A result the machine could not hold is refused here, with the earlier
  // result, the preview and every field as they were, rather than the
  // window being killed for memory half way with the user's edits.
  CheckKeptResultFits(raster.Width(), raster.Height(), settings, AvailableMemory());

  // The run paints a preview of its own, which becomes Image2's picture
  // whether the run succeeds or not; Image2 keeps showing the last one
  // meanwhile. A preview reads black until painted, so this is the picture a
  // repainted old preview would give.
  Preview preview;
  ResultBuffer text;
  std::exception_ptr failure;
  try {
    RunBackgroundWork(this, QString::fromUtf8(captions::kConverting), [&](WorkProgress& progress) {
      // The text is written straight into the buffer Memo1 takes, a band
      // of lines at a time: never held twice.
      Convert(
          PictureSource::Held(*source), PictureReadOptions(), settings, preview,
          [&](std::int32_t done, std::int32_t rows) { progress.Set(done, rows); },
          [&](std::string_view piece) { text.Append(piece); });
    });
  } catch (...) {
    failure = std::current_exception();
  }
  Image2->SetPreviewPicture(std::move(preview));
  if (failure) std::rethrow_exception(failure);
  Memo1->SetTextBytes(std::move(text.bytes), text.size);
}

void TForm1::Button2Click(QObject* /*Sender*/) {
  if (!OpenPictureDialog1->Execute(this)) return;
  OpenPictureFile(OpenPictureDialog1->FileName);
}

void TForm1::OpenPictureFile(const QString& name) {
  // The reader is picked by the name's extension before the file is opened;
  // a picture that fails to read leaves the source view as it was.
  const std::string path = FileSystemPath(name);
  Picture picture;
  RunBackgroundWork(this, QString::fromUtf8(captions::kOpening),
                    [&](WorkProgress&) { picture = LoadPictureFile(path, PictureReadOptions()); });
  Image1->SetSourcePicture(std::move(picture));
}

void TForm1::Button3Click(QObject* /*Sender*/) {
  if (!SaveDialog1->Execute(this)) return;
  const std::string path = FileSystemPath(SaveDialog1->FileName);
  // The result view's bytes as they stand: Windows-1251, CR LF, nothing added.
  RunBackgroundWork(this, QString::fromUtf8(captions::kSaving), [&](WorkProgress&) {
    WriteFile(path, [&](const ByteSink& write) { Memo1->WriteTextBytes(write); });
  });
}

void TForm1::Button4Click(QObject* /*Sender*/) {
  if (!SavePictureDialog1->Execute(this)) return;
  // Before the first Convert there is no preview: nothing is written.
  const Preview* preview = Image2->PreviewPicture();
  if (preview == nullptr) return;
  const std::string path = FileSystemPath(SavePictureDialog1->FileName);
  // A name ending in ".png" gets a PNG file; any other name BMP bytes,
  // whatever the filter entry chosen.
  RunBackgroundWork(this, QString::fromUtf8(captions::kSaving), [&](WorkProgress&) {
    if (NamesPngFile(path)) {
      SavePreviewPngFile(path, *preview);
    } else {
      SavePreviewFile(path, *preview);
    }
  });
}

}  // namespace i2v
