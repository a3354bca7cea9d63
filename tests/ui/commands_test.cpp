// The window's four commands through their real buttons, handlers and
// dialogs (played by the dialogs' test seam), on real files in a temporary
// folder: what each command reads, writes and shows, and every message.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <deque>
#include <fstream>
#include <memory>
#include <optional>

#include "app/defaults.h"
#include "pictures/bmp_reader.h"
#include "pictures/bmp_writer.h"
#include "pictures/formats.h"
#include "pictures/picture.h"
#include "tests/support/memory_limit.h"
#include "tests/support/system_texts.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/error_box.h"
#include "ui/unit1.h"

using i2v::TForm1;

namespace {

using Texts = i2v::support::SystemTexts;

// The system's words for a fault, as the messages quote them.
QString Says(std::string Texts::*text) {
  // The caller names the wanted text by member pointer, as in Says(&Texts::noSuchFile), and `.*`
  // reads that field from the object the support function returns.
  return QString::fromStdString(i2v::support::Says().*text);
}

// Gives back no bytes both for an empty file and for one that cannot be opened, so a test that
// must tell the two apart also asks QFileInfo::exists.
QByteArray Slurp(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// WriteOnly empties a file that is already there. The destructor closes the file, so the bytes are
// on disk before the command under test opens it. A failed QVERIFY leaves only this function, not
// the test that called it.
void Put(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// The data folder is a string literal set by the build and joined to "/" at compile time;
// `relative` therefore starts without a slash.
QString Data(const char* relative) {
  return QStringLiteral(I2V_TEST_DATA_DIR "/") + QString::fromUtf8(relative);
}

// What one dialog looked like when it was shown, as the hook saw it.
struct SeenDialog {
  // The one plain value without a default: the hook fills it in before the record is stored.
  QFileDialog::AcceptMode acceptMode;
  QStringList shownFilters;  // the file type box's entries, as the user reads them
  // Counted from 0; stays -1 when the dialog has no file type box.
  int selectedFilter = -1;
  QString typedName;  // the file name box when the dialog opened
  bool confirmsOverwrite = true;
  QString defaultSuffix;
  bool hasPicturePreview = false;
};

}  // namespace

// One object serves the whole run. initTestCase installs two hooks that capture `this`, and the
// members below are how tests and hooks talk: a test queues answers, clicks a button, then reads
// what the hooks left in seen_ and messages_. init and cleanup give every test and every data row
// its own window and folder.
class CommandsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void dialogsShowTheirFiltersAndOptions();
  void dialogsRememberNameAndFilter();
  void cancelInAnyDialogChangesNothing_data();
  void cancelInAnyDialogChangesNothing();
  void openConvertAndSaveEachKind_data();
  void openConvertAndSaveEachKind();
  void openPictureFailures_data();
  void openPictureFailures();
  void openAZeroByteBitmapGivesAnEmptyPicture();
  void convertBeforeAnyPicture();
  void saveBeforeAnyConvert();
  void failedConvertKeepsTheEarlierResult();
  void convertTooLargeForMemoryIsRefused();
  void metafileIsShownAndConvertedAsDrawn();
  void savedFilesAsNamed_data();
  void savedFilesAsNamed();
  void saveFailures_data();
  void saveFailures();
  void editedResultIsSaved();
  void droppedPictureIsOpened();
  void textFieldsHaveNoLengthLimit();
  void dialogsWriteNoSettings();

 private:
  // The next dialog is answered with this name (accepted), or cancelled;
  // with a filter entry (from 0), the user picks that entry first.
  void Answer(std::optional<QString> name, int filter = -1) {
    // Both queues grow together, and the hook takes one entry from each per dialog, so answer and
    // filter stay paired. Call this before the click: the dialog is shown and answered while the
    // click is being handled, and a dialog that finds no answer is cancelled.
    answers_.push_back(std::move(name));
    filters_.push_back(filter);
  }
  // For names relative to the test's folder only; QTemporaryDir::filePath gives an empty string
  // for an absolute path.
  QString Path(const QString& name) const { return folder_->filePath(name); }
  QString LastMessage() const { return messages_.isEmpty() ? QString() : messages_.back(); }
  QByteArray CliOutput(const QStringList& arguments);
  // Opens a 32 x 32 PNG and converts it with the defaults; its result text.
  void ConvertAFirstPicture(std::string& result);

  std::unique_ptr<TForm1> form_;
  std::unique_ptr<QTemporaryDir> folder_;
  // An entry without a value means "cancel"; an empty queue has the same effect in the hook, but
  // cleanup fails a test that leaves entries behind.
  std::deque<std::optional<QString>> answers_;
  std::deque<int> filters_;
  // One record per dialog in the order shown, cancelled ones included, so seen_[1] is the second
  // dialog of the test.
  QList<SeenDialog> seen_;
  QStringList messages_;
  std::unique_ptr<QTemporaryDir> config_;
  QString configFolder_;
};

void CommandsTest::initTestCase() {
  // Where Qt would keep its file dialog history; nothing may appear there.
  config_ = std::make_unique<QTemporaryDir>();
  configFolder_ = config_->path();
  // Set before the application's own set-up and before the first dialog exists, so a settings path
  // looked up from here on leads into the empty folder that dialogsWriteNoSettings inspects at the
  // end.
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(configFolder_));
  i2v::SetUpApplication();
  // Each error box adds one entry. Tests compare the whole list, which proves both the wording and
  // that no second box followed.
  i2v::SetErrorBoxHook([this](const i2v::ErrorBoxContent& content) { messages_ << content.text; });
  // Runs for every file dialog of the window: first it records the dialog as it opened, then it
  // plays the user. The order matters, since choosing a filter or typing a name first would hide
  // what the dialog had remembered.
  i2v::TFileDialog::SetShownHook([this](QFileDialog& dialog) {
    SeenDialog seen;
    seen.acceptMode = dialog.acceptMode();
    // Found by the object names of Qt's own dialog widgets. A missing box is recorded as no
    // entries and index -1, which then fails the test's comparison.
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    for (int i = 0; types != nullptr && i < types->count(); ++i)
      seen.shownFilters << types->itemText(i);
    seen.selectedFilter = types != nullptr ? types->currentIndex() : -1;
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    seen.typedName = name != nullptr ? name->text() : QString();
    seen.confirmsOverwrite = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
    seen.defaultSuffix = dialog.defaultSuffix();
    seen.hasPicturePreview =
        dialog.findChild<QWidget*>(QStringLiteral("picturePreview")) != nullptr;
    seen_ << seen;
    const int filter = filters_.empty() ? -1 : filters_.front();
    if (!filters_.empty()) filters_.pop_front();
    // Done before the answer is looked at, so a test can also pick an entry and then cancel, as
    // dialogsRememberNameAndFilter does.
    if (filter >= 0) types->setCurrentIndex(filter);
    // An unplanned dialog is rejected like a planned cancel, because a dialog left open would hold
    // the test up for good. Only a queued "cancel" is there to be taken off.
    if (answers_.empty() || !answers_.front()) {
      if (!answers_.empty()) answers_.pop_front();
      dialog.reject();
      return;
    }
    // A copy, since the next line destroys the queue's entry.
    const QString answer = *answers_.front();
    answers_.pop_front();
    // As a user types a name: the file selected in the list (the one chosen
    // last time) gives way to the typed one.
    for (auto* view : dialog.findChildren<QAbstractItemView*>())
      if (view->selectionModel() != nullptr) view->selectionModel()->clearSelection();
    name->setFocus(Qt::OtherFocusReason);
    name->setText(answer);
    // accept is protected in QFileDialog but public in QDialog. The cast makes the call allowed,
    // and as the function is virtual the file dialog's own version still runs.
    static_cast<QDialog&>(dialog).accept();  // QFileDialog::accept, as the Open button runs it
  });
}

void CommandsTest::cleanupTestCase() { config_.reset(); }

void CommandsTest::init() {
  // Runs before each data row too, so rows may reuse file names such as p.bmp without meeting each
  // other's files.
  folder_ = std::make_unique<QTemporaryDir>();
  QVERIFY(folder_->isValid());
  form_ = std::make_unique<TForm1>();
  form_->show();
  // Mouse clicks and grab() need a window that is really on screen; show() alone returns before
  // that.
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void CommandsTest::cleanup() {
  form_.reset();
  folder_.reset();
  QVERIFY2(answers_.empty(), "a dialog that was expected was not shown");
  answers_.clear();
  filters_.clear();
  // The lists outlive a test, so they are emptied here; otherwise seen_[0] or a comparison of
  // messages_ would meet the entries of the test before.
  seen_.clear();
  messages_.clear();
}

// Runs the batch converter and returns its raw output. Trouble comes back as text in place of the
// output, so the caller's comparison with the saved bytes fails and shows the reason.
// waitForFinished is also false when the program could not be started.
QByteArray CommandsTest::CliOutput(const QStringList& arguments) {
  QProcess cli;
  cli.start(QStringLiteral(I2V_CLI_PATH), arguments);
  if (!cli.waitForFinished(60000)) return "cli did not finish";
  if (cli.exitCode() != 0) return "cli failed: " + cli.readAllStandardError();
  return cli.readAllStandardOutput();
}

void CommandsTest::dialogsShowTheirFiltersAndOptions() {
  TForm1& f = *form_;
  // clang-format off
  const QStringList pictureFilters = {
      "All (*.webp;*.gif;*.jpe;*.jpeg;*.jpg;*.png;*.bmp;*.ico;*.emf;*.wmf)",
      "WebP Image (*.webp)", "GIF Image (*.gif)", "JPEG Image File (*.jpe)",
      "JPEG Image File (*.jpeg)", "JPEG Image File (*.jpg)", "Portable Network Graphics (*.png)",
      "Bitmaps (*.bmp)", "Icons (*.ico)", "Enhanced Metafiles (*.emf)", "Metafiles (*.wmf)"};
  // One cancel for each of the three clicks below; the dialogs only need to be shown, since all
  // checks read the records in seen_.
  Answer(std::nullopt);
  Answer(std::nullopt);
  Answer(std::nullopt);
  QTest::mouseClick(f.Button2, Qt::LeftButton);
  QTest::mouseClick(f.Button3, Qt::LeftButton);
  QTest::mouseClick(f.Button4, Qt::LeftButton);
  QCOMPARE(seen_.size(), 3);
  // Open picture, Save result, Save picture in turn.
  QCOMPARE(seen_[0].acceptMode, QFileDialog::AcceptOpen);
  QCOMPARE(seen_[0].shownFilters, pictureFilters);
  QCOMPARE(seen_[0].selectedFilter, 0);
  QVERIFY(seen_[0].hasPicturePreview);
  QCOMPARE(seen_[1].acceptMode, QFileDialog::AcceptSave);
  QCOMPARE(seen_[1].shownFilters, QStringList{QString::fromUtf8("Текстовые файлы")});
  QVERIFY(!seen_[1].hasPicturePreview);
  QCOMPARE(seen_[2].acceptMode, QFileDialog::AcceptSave);
  QCOMPARE(seen_[2].shownFilters, pictureFilters);
  QCOMPARE(seen_[2].selectedFilter, 0);
  QVERIFY(seen_[2].hasPicturePreview);
  // No overwrite question and no default suffix hold for all three dialogs; savedFilesAsNamed
  // checks what this means for the files on disk.
  for (const SeenDialog& seen : seen_) {
    QVERIFY(!seen.confirmsOverwrite);
    QCOMPARE(seen.defaultSuffix, QString());
  }
  // clang-format on
  QVERIFY(messages_.isEmpty());
}

void CommandsTest::dialogsRememberNameAndFilter() {
  TForm1& f = *form_;
  QVERIFY(QFile::copy(Data("bmpsuite/g/pal8.bmp"), Path("first.bmp")));
  Answer(Path("first.bmp"), 2);  // the user picks "Bitmaps (*.bmp)"
  QTest::mouseClick(f.Button2, Qt::LeftButton);
  // The box counts entries from 0 and FilterIndex from 1, so entry 2 is stored as 3.
  QCOMPARE(f.OpenPictureDialog1->FilterIndex, 3);
  Answer(std::nullopt, 4);  // picks another entry, then cancels
  QTest::mouseClick(f.Button2, Qt::LeftButton);
  Answer(std::nullopt);
  QTest::mouseClick(f.Button2, Qt::LeftButton);
  QCOMPARE(seen_.size(), 3);
  // Record 1 shows what the accepted dialog left behind, record 2 what the cancelled one did. Had
  // the cancelled pick of entry 4 been kept, record 2 would show 4 and FilterIndex would be 5.
  for (int i = 1; i < 3; ++i) {
    // The name box shows the bare file name, while FileName keeps the full path.
    QCOMPARE(seen_[i].typedName, QStringLiteral("first.bmp"));
    QCOMPARE(seen_[i].selectedFilter, 2);
  }
  QCOMPARE(f.OpenPictureDialog1->FileName, Path("first.bmp"));  // cancel kept it
  QCOMPARE(f.OpenPictureDialog1->FilterIndex, 3);
  // The other dialogs keep their own.
  Answer(std::nullopt);
  QTest::mouseClick(f.Button4, Qt::LeftButton);
  QCOMPARE(seen_[3].selectedFilter, 0);
  QCOMPARE(seen_[3].typedName, QString());
}

void CommandsTest::cancelInAnyDialogChangesNothing_data() {
  // The number in the button's name: 2, 3 or 4.
  QTest::addColumn<int>("button");
  QTest::newRow("Open picture") << 2;
  QTest::newRow("Save result") << 3;
  QTest::newRow("Save picture") << 4;
}

void CommandsTest::cancelInAnyDialogChangesNothing() {
  QFETCH(int, button);
  TForm1& f = *form_;
  QVERIFY(QFile::copy(Data("bmpsuite/g/pal8.bmp"), Path("p.bmp")));
  // A picture, a result and a preview are made first, so that a cancel has something it could
  // wrongly change.
  Answer(Path("p.bmp"));
  QTest::mouseClick(f.Button2, Qt::LeftButton);
  QTest::mouseClick(f.Button1, Qt::LeftButton);
  const std::string result = f.Memo1->TextBytes();
  const i2v::Preview* preview = f.Image2->PreviewPicture();
  QVERIFY(preview != nullptr);
  // The address is kept to compare identity later: a picture loaded anew would have the same width
  // but normally be another object.
  const i2v::Picture* source = f.Image1->SourcePicture();
  // Taken before the cancel, so an empty file created by a cancelled save dialog would show up as
  // a difference.
  const QStringList filesBefore = QDir(folder_->path()).entryList(QDir::Files);

  Answer(std::nullopt);
  QTest::mouseClick(button == 2 ? f.Button2 : button == 3 ? f.Button3 : f.Button4, Qt::LeftButton);
  QCOMPARE(f.Image1->SourcePicture(), source);
  QCOMPARE(f.Image1->PictureWidth(), 127);
  QCOMPARE(f.Image2->PreviewPicture(), preview);
  QCOMPARE(f.Memo1->TextBytes(), result);
  QCOMPARE(QDir(folder_->path()).entryList(QDir::Files), filesBefore);
  QVERIFY(messages_.isEmpty());
}

void CommandsTest::openConvertAndSaveEachKind_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::newRow("8-bit bitmap") << "bmpsuite/g/pal8.bmp" << 127 << 64;
  QTest::newRow("run-length bitmap") << "bmpsuite/g/pal4rle.bmp" << 127 << 64;
  QTest::newRow("PNG with alpha") << "pngsuite/basn6a08.png" << 32 << 32;
  QTest::newRow("interlaced PNG") << "pngsuite/basi2c16.png" << 32 << 32;
  QTest::newRow("icon") << "ico/pillow/hopper.ico" << 16 << 16;
  // Metafiles are drawn at their own size: the enhanced one's frame at its
  // recording device's resolution, the placeable one's box at 96 dpi.
  QTest::newRow("enhanced metafile") << "metafiles/pillow/drawing.emf" << 1370 << 1370;
  QTest::newRow("placeable metafile") << "metafiles/pillow/drawing.wmf" << 110 << 110;
}

void CommandsTest::openConvertAndSaveEachKind() {
  QFETCH(QString, file);
  QFETCH(int, width);
  QFETCH(int, height);
  TForm1& f = *form_;
  // The extension is carried over because it decides which reader is used, as the rows of
  // openPictureFailures show.
  const QString picture = Path(QStringLiteral("picture.") + QFileInfo(file).suffix());
  QVERIFY(QFile::copy(Data(file.toUtf8().constData()), picture));

  Answer(picture);
  QTest::mouseClick(f.Button2, Qt::LeftButton);
  QCOMPARE(messages_, QStringList());
  QVERIFY(f.Image1->SourcePicture() != nullptr);

  // Non-default settings, so the comparison with the batch converter means
  // something: summing, 3 x 5 cells, glyphs from offset 40.
  QTest::mouseClick(f.RadioButton1, Qt::LeftButton);
  f.SpinEdit1->setText(QStringLiteral("3"));
  f.SpinEdit2->setText(QStringLiteral("5"));
  QTest::mouseClick(f.CheckBox1, Qt::LeftButton);
  f.SpinEdit3->setText(QStringLiteral("40"));
  f.Edit1->setText(QStringLiteral("c=%d g=%s"));
  QTest::mouseClick(f.Button1, Qt::LeftButton);
  QCOMPARE(messages_, QStringList());
  QCOMPARE(f.Image1->PictureWidth(), width);
  QCOMPARE(f.Image1->PictureHeight(), height);

  Answer(Path("result.txt"));
  QTest::mouseClick(f.Button3, Qt::LeftButton);
  Answer(Path("preview.bmp"));
  QTest::mouseClick(f.Button4, Qt::LeftButton);
  QCOMPARE(messages_, QStringList());

  // Three copies of the result must agree byte for byte: the file, the text in the window and the
  // output of the batch converter run on the same picture with the same settings.
  const QByteArray saved = Slurp(Path("result.txt"));
  QCOMPARE(saved, QByteArray::fromStdString(f.Memo1->TextBytes()));
  const QByteArray cli = CliOutput({"--mode", "summing", "--cell-width", "3", "--cell-height", "5",
                                    "--glyph-offset", "40", "--line", "c=%d g=%s", picture});
  QCOMPARE(saved, cli);

  const QByteArray bmp = Slurp(Path("preview.bmp"));
  const i2v::Preview* preview = f.Image2->PreviewPicture();
  QVERIFY(preview != nullptr);
  QCOMPARE(preview->Width(), width);
  if (width == 0) {
    QCOMPARE(bmp.size(), 0);  // a preview without pixels is a file of no bytes
    return;
  }
  QVERIFY(bmp.startsWith("BM"));
  const i2v::Raster decoded = i2v::ReadBmp(std::string_view(bmp.constData(), bmp.size()));
  QCOMPARE(decoded.Width(), width);
  QCOMPARE(decoded.Height(), height);
  // Differences are summed (each comparison adds 0 or 1) and checked once, rather than with one
  // QCOMPARE per pixel: the enhanced metafile alone has 1370 x 1370 = 1,876,900 of them.
  int differing = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) differing += decoded.Pixel(x, y) != preview->Pixel(x, y);
  QCOMPARE(differing, 0);

  // The perceptual mode, with its colours mixed and without, as the batch
  // converter's --mode perceptual and --dither none.
  QTest::mouseClick(f.RadioButton3, Qt::LeftButton);
  // The first pass relies on CheckBox2 being ticked in a new window. The click at the end of the
  // pass unticks it for the second, and the check at the top fails if the two ever get out of
  // step.
  for (const bool mixed : {true, false}) {
    QCOMPARE(f.CheckBox2->isChecked(), mixed);
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    Answer(Path("perceptual.txt"));
    QTest::mouseClick(f.Button3, Qt::LeftButton);
    QCOMPARE(messages_, QStringList());
    QStringList arguments = {"--mode",        "perceptual", "--cell-width",   "3",
                             "--cell-height", "5",          "--glyph-offset", "40",
                             "--line",        "c=%d g=%s",  picture};
    // The ticked pass gives no --dither at all, so it also ties the batch converter's default to
    // the window's. The option goes in front so that the picture stays the last argument.
    if (!mixed) arguments = QStringList{"--dither", "none"} + arguments;
    QCOMPARE(Slurp(Path("perceptual.txt")), CliOutput(arguments));
    QTest::mouseClick(f.CheckBox2, Qt::LeftButton);
  }
}

// clang-format off
void CommandsTest::openPictureFailures_data() {
  // Rows are built before init makes the folder for the test, so a full path cannot be written
  // here; "%1" stands in for it and the test fills it in.
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("bytes");  // "-": no file
  QTest::addColumn<QString>("message");   // "%1": the file's full path
  // Valid PNG bytes, used below under names without .png: the extension alone picks the reader, so
  // good contents do not rescue a wrong or absent extension.
  const QByteArray png = Slurp(Data("pngsuite/basn0g01.png"));
  QTest::newRow("unknown extension, file missing") << "photo.tif" << QByteArray("-")
                                                  << "Unknown picture file extension (.tif)";
  QTest::newRow("no extension") << "picture" << png << "Unknown picture file extension (.)";
  // Only the last part of the path is searched for an extension, so the dot in the folder's name
  // does not make this a PNG. As in the first row, the name is refused before the absent file
  // matters.
  QTest::newRow("dot in a folder name only") << "dir.png/picture" << QByteArray("-")
                                            << "Unknown picture file extension (.)";
  QTest::newRow("missing bitmap") << "missing.bmp" << QByteArray("-")
                                  << "Cannot open file \"%1\". " + Says(&Texts::noSuchFile) + ".";
  QTest::newRow("missing bitmap, Cyrillic name")
      << QString::fromUtf8("Привет.bmp") << QByteArray("-")
      << "Cannot open file \"%1\". " + Says(&Texts::noSuchFile) + ".";
  QTest::newRow("PNG bytes named .bmp") << "png.bmp" << png << "Bitmap image is not valid.";
  // The length is given because the bytes hold NULs, at which a plain string would end. The
  // signature is right but the file stops inside its header, hence a read error instead of "not
  // valid"; no bytes at all is a third case, tested in openAZeroByteBitmapGivesAnEmptyPicture.
  QTest::newRow("bitmap of five bytes") << "short.bmp" << QByteArray("BM\0\0\0", 5)
                                        << "Stream read error.";
  QTest::newRow("cursor named .ico") << "c.ico" << QByteArray("\0\0\2\0\1\0", 6)
                                     << "Icon image is not valid.";
  QTest::newRow("text named .wmf") << "t.wmf" << QByteArray(64, 'x') << "Metafile is not valid.";
  // Compared letter for letter, so changing the spelling here or in the program alone fails this
  // row.
  QTest::newRow("text named .png") << "t.png" << QByteArray(64, 'x')
                                   << "The file being readed is not a valid \"Portable Network "
                                      "Graphics\" image because it contains an invalid header. "
                                      "This file may be corruped, try obtaining it again.";
}
// clang-format on

void CommandsTest::openPictureFailures() {
  QFETCH(QString, name);
  QFETCH(QByteArray, bytes);
  QFETCH(QString, message);
  TForm1& f = *form_;
  // A picture is open already; a failed open leaves it in the view.
  QVERIFY(QFile::copy(Data("bmpsuite/g/pal8.bmp"), Path("kept.bmp")));
  Answer(Path("kept.bmp"));
  QTest::mouseClick(f.Button2, Qt::LeftButton);
  const i2v::Picture* kept = f.Image1->SourcePicture();
  QVERIFY(kept != nullptr);

  if (bytes != "-") Put(Path(name), bytes);
  Answer(Path(name));
  QTest::mouseClick(f.Button2, Qt::LeftButton);
  // Rows without "%1" pass through arg unchanged. The path is put in the platform's own
  // separators, as the message shows it.
  QCOMPARE(messages_, QStringList{message.arg(QDir::toNativeSeparators(Path(name)))});
  // The same object as before, not merely an equal picture: the failed open must not have replaced
  // it.
  QCOMPARE(f.Image1->SourcePicture(), kept);
  QCOMPARE(f.Image1->PictureWidth(), 127);
}

void CommandsTest::openAZeroByteBitmapGivesAnEmptyPicture() {
  TForm1& f = *form_;
  Put(Path("empty.BMP"), QByteArray());
  Answer(Path("empty.BMP"));  // capital extension: read as a bitmap
  QTest::mouseClick(f.Button2, Qt::LeftButton);
  QCOMPARE(messages_, QStringList());
  QVERIFY(f.Image1->SourcePicture() != nullptr);
  // Zero bytes count as a picture of 0 x 0 that is really there, unlike the null source of a
  // window in which nothing was opened.
  QCOMPARE(f.Image1->PictureWidth(), 0);
  QCOMPARE(f.Image1->PictureHeight(), 0);
}

void CommandsTest::convertBeforeAnyPicture() {
  TForm1& f = *form_;
  QTest::mouseClick(f.Button1, Qt::LeftButton);
  QCOMPARE(messages_, QStringList());
  // No lines: the template without its marker line, CR LF after each line.
  std::string expected;
  // The "*" line marks where generated lines go; with no picture there are none, so it vanishes
  // together with its line break.
  for (const std::string& line : i2v::defaults::LocationTemplateLines())
    if (line != "*") expected += line + "\r\n";
  QCOMPARE(f.Memo1->TextBytes(), expected);
  QVERIFY(f.Image1->SourcePicture() != nullptr);  // an empty picture was put there
  QVERIFY(f.Image2->PreviewPicture() != nullptr);
  Answer(Path("preview.bmp"));
  QTest::mouseClick(f.Button4, Qt::LeftButton);
  // The run left a preview of no pixels, so the file is created with nothing in it. Without any
  // run there is no preview and no file, as saveBeforeAnyConvert shows.
  QVERIFY(QFileInfo::exists(Path("preview.bmp")));
  QCOMPARE(QFileInfo(Path("preview.bmp")).size(), 0);
}

void CommandsTest::saveBeforeAnyConvert() {
  TForm1& f = *form_;
  Answer(Path("preview.bmp"));
  QTest::mouseClick(f.Button4, Qt::LeftButton);
  // The two saves differ on purpose: with no preview nothing is written, while an empty result is
  // still a result and gives a file of 0 bytes. Both dialogs are shown all the same, or cleanup
  // would find an unused answer.
  QVERIFY(!QFileInfo::exists(Path("preview.bmp")));
  Answer(Path("result.txt"));
  QTest::mouseClick(f.Button3, Qt::LeftButton);
  QVERIFY(QFileInfo::exists(Path("result.txt")));
  QCOMPARE(QFileInfo(Path("result.txt")).size(), 0);
  QCOMPARE(messages_, QStringList());
}

// A failed QVERIFY in here returns to the caller, not out of the test, so callers ask
// QTest::currentTestFailed() straight afterwards.
void CommandsTest::ConvertAFirstPicture(std::string& result) {
  TForm1& f = *form_;
  QVERIFY(QFile::copy(Data("pngsuite/basn2c08.png"), Path("a.png")));
  Answer(Path("a.png"));
  QTest::mouseClick(f.Button2, Qt::LeftButton);
  QTest::mouseClick(f.Button1, Qt::LeftButton);
  result = f.Memo1->TextBytes();
  QVERIFY(result.find("txtcolor=") != std::string::npos);
}

void CommandsTest::failedConvertKeepsTheEarlierResult() {
  TForm1& f = *form_;
  std::string earlier;
  ConvertAFirstPicture(earlier);
  if (QTest::currentTestFailed()) return;

  struct Failure {
    const char* height;
    const char* lineTemplate;
    QString message;
  };
  // The first case divides by a cell height of 0. The second puts the height back to 12, so that
  // only the template can fail: "%d %s" asks for two values and the run has one.
  // openConvertAndSaveEachKind can use %s because it clicks CheckBox1 first.
  const Failure failures[] = {
      {"0", "txtcolor=%d;", QStringLiteral("Division by zero.")},
      {"12", "%d %s", QStringLiteral("No argument for format '%s'")},
  };
  for (const Failure& failure : failures) {
    // Leaves only this case's message in the list for the exact comparison below.
    messages_.clear();
    f.SpinEdit2->setText(QString::fromLatin1(failure.height));
    f.Edit1->setText(QString::fromLatin1(failure.lineTemplate));
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QCOMPARE(messages_, QStringList{failure.message});
    QCOMPARE(f.Memo1->TextBytes(), earlier);
    // The preview is as code generation left it: given the source's size.
    QVERIFY(f.Image2->PreviewPicture() != nullptr);
    QCOMPARE(f.Image2->PictureWidth(), 32);
  }
}

void CommandsTest::convertTooLargeForMemoryIsRefused() {
#if defined(__SANITIZE_ADDRESS__)
  QSKIP("the address sanitizer maps its own memory as it goes, past an address-space limit");
#endif
  TForm1& f = *form_;
  std::string earlier;
  ConvertAFirstPicture(earlier);
  if (QTest::currentTestFailed()) return;
  // The starting width, so that the 32 found after the refusal means "not touched".
  QCOMPARE(f.Image2->PictureWidth(), 32);

  // 4096 x 4096 pixels at 1 x 1 cells: some 490 MB of text and 64 MB of
  // preview cells, with the process allowed only 256 MB more address space.
  {
    // The block closes the file, which flushes it, and frees the large preview before the picture
    // is opened and the memory limit is set.
    i2v::Preview large;
    large.Resize(4096, 4096);
    large.SetCellGrid(1, 1, 4096, 4096);
    large.PaintCell(7, 7, 0xFFFFFF);
    QFile file(Path("large.bmp"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    i2v::WriteBmp(large, [&](std::string_view bytes) {
      file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    });
  }
  Answer(Path("large.bmp"));
  QTest::mouseClick(f.Button2, Qt::LeftButton);
  QCOMPARE(f.Image1->PictureWidth(), 4096);
  // With 1 x 1 cells there are as many cells as pixels, 4096 x 4096 = 16,777,216; the preview's 64
  // MB are four bytes for each.
  f.SpinEdit1->setText(QStringLiteral("1"));
  f.SpinEdit2->setText(QStringLiteral("1"));
  const QString lineTemplate = f.Edit1->text();

  {
    // 256 << 20 is 268,435,456 bytes. The limit surrounds the click alone: the picture is opened
    // before it, so that the conversion and not the loading meets the limit.
    const i2v::support::MemoryLimit limit(256u << 20);
    if (!limit.Applied())
      QSKIP("this system keeps no memory limit the process can read back (Wine)");
    QTest::mouseClick(f.Button1, Qt::LeftButton);
  }

  QCOMPARE(messages_.size(), 1);
  // Only the beginning and the end are compared, as the amounts between them depend on the
  // machine.
  QVERIFY2(messages_[0].startsWith("Not enough memory for the result: it may take up to "),
           qPrintable(messages_[0]));
  QVERIFY2(messages_[0].endsWith(" MB are available."), qPrintable(messages_[0]));
  // Nothing changed: the result, the preview, the fields.
  QCOMPARE(f.Memo1->TextBytes(), earlier);
  // Still the width of the first picture: the refusal comes before the preview takes the size of
  // the new source, which would make it 4096 as in the last step below.
  QCOMPARE(f.Image2->PictureWidth(), 32);
  QCOMPARE(f.Image1->PictureWidth(), 4096);
  QCOMPARE(f.SpinEdit1->text(), QStringLiteral("1"));
  QCOMPARE(f.Edit1->text(), lineTemplate);
  // With the memory there, the same run goes through.
  messages_.clear();
  // 4096 / 64 = 64 cells each way, 4096 in all instead of 16,777,216.
  f.SpinEdit1->setText(QStringLiteral("64"));
  f.SpinEdit2->setText(QStringLiteral("64"));
  QTest::mouseClick(f.Button1, Qt::LeftButton);
  QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
  QCOMPARE(f.Image2->PictureWidth(), 4096);
}

void CommandsTest::metafileIsShownAndConvertedAsDrawn() {
  TForm1& f = *form_;
  QVERIFY(QFile::copy(Data("metafiles/pillow/drawing.wmf"), Path("m.wmf")));
  Answer(Path("m.wmf"));
  QTest::mouseClick(f.Button2, Qt::LeftButton);
  QCOMPARE(f.Image1->PictureWidth(), 110);
  // A red disc on black, 110 x 110 in the middle of the 128 x 128 view.
  const QImage shown = f.Image1->grab().toImage();
  // The margin is (128 - 110) / 2 = 9 pixels, so (64, 64) in the view is (55, 55) in the picture,
  // the place checked in the preview below, and (11, 11) is (2, 2), in the corner outside the
  // disc.
  QCOMPARE(shown.pixelColor(64, 64), QColor(255, 0, 0));
  QCOMPARE(shown.pixelColor(11, 11), QColor(0, 0, 0));
  QTest::mouseClick(f.Button1, Qt::LeftButton);
  QCOMPARE(messages_, QStringList());
  QCOMPARE(f.Image1->PictureWidth(), 110);
  QCOMPARE(f.Image2->PictureWidth(), 110);
  // The cells show what the view shows: black corners, a red middle.
  const i2v::Preview* preview = f.Image2->PreviewPicture();
  QVERIFY(preview != nullptr);
  QCOMPARE(preview->Pixel(0, 0), i2v::PackedColor{0});
  QVERIFY(preview->Pixel(55, 55) != i2v::PackedColor{0});
  QVERIFY(f.Memo1->TextBytes().find("txtcolor=192;") != std::string::npos);
}

void CommandsTest::savedFilesAsNamed_data() {
  QTest::addColumn<int>("button");
  QTest::addColumn<QString>("name");
  // Button 3 writes the text whatever the name says, even odd.bmp. Button 4 goes by the last
  // extension: .png in either case gives a PNG, while preview.png.bmp and a bare name give a
  // bitmap.
  QTest::newRow("result without extension") << 3 << "result";
  QTest::newRow("result onto an existing file") << 3 << "existing.txt";
  QTest::newRow("result as .bmp") << 3 << "odd.bmp";
  QTest::newRow("picture as .png") << 4 << "preview.png";
  QTest::newRow("picture as .PNG") << 4 << "preview.PNG";
  QTest::newRow("picture as .png.bmp") << 4 << "preview.png.bmp";
  QTest::newRow("picture without extension") << 4 << "preview";
  QTest::newRow("picture onto an existing file") << 4 << "existing.bmp";
}

void CommandsTest::savedFilesAsNamed() {
  QFETCH(int, button);
  QFETCH(QString, name);
  TForm1& f = *form_;
  // Longer than the bitmap that replaces it (54 + 128 * 64 * 3 = 24,630 bytes), so a save that
  // wrote over the old file without cutting it would leave a tail of z and fail the size check.
  if (name.startsWith(QStringLiteral("existing"))) Put(Path(name), QByteArray(100000, 'z'));
  QVERIFY(QFile::copy(Data("bmpsuite/g/pal8.bmp"), Path("p.bmp")));
  Answer(Path("p.bmp"));
  QTest::mouseClick(f.Button2, Qt::LeftButton);
  QTest::mouseClick(f.Button1, Qt::LeftButton);
  Answer(Path(name));
  QTest::mouseClick(button == 3 ? f.Button3 : f.Button4, Qt::LeftButton);
  QCOMPARE(messages_, QStringList());
  // Exactly that name: no extension added, nothing asked.
  QStringList expectedFiles = {"p.bmp", name};
  // Sorted like the folder listing, so the comparison depends on the names and not on their order.
  // A suffix added to the name or a leftover temporary file would show here.
  expectedFiles.sort();
  QCOMPARE(QDir(folder_->path()).entryList(QDir::Files, QDir::Name), expectedFiles);
  const QByteArray bytes = Slurp(Path(name));
  if (button == 3) {
    QCOMPARE(bytes, QByteArray::fromStdString(f.Memo1->TextBytes()));
    QVERIFY(bytes.endsWith("endl\r\n"));
  } else if (name.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
    // A PNG file that this program opens again, the preview's pixels.
    QVERIFY(bytes.startsWith("\x89PNG\r\n\x1A\n"));
    // Read back with the kind stated outright, so the check depends on the bytes and not on how
    // the name is spelled.
    const i2v::Picture reopened =
        i2v::ReadPicture(std::string_view(bytes.constData(), bytes.size()), i2v::PictureKind::Png);
    const i2v::Preview* preview = f.Image2->PreviewPicture();
    QVERIFY(preview != nullptr);
    QCOMPARE(reopened.raster.Width(), 127);
    int differing = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 127; ++x)
        differing += reopened.raster.Pixel(x, y) != preview->Pixel(x, y);
    QCOMPARE(differing, 0);
  } else {
    QVERIFY(bytes.startsWith("BM"));
    QCOMPARE(bytes.size(), 54 + 128 * 64 * 3);  // 127 * 3 padded to 384 bytes a row
  }
}

// clang-format off
void CommandsTest::saveFailures_data() {
  QTest::addColumn<int>("button");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("message");
  QTest::newRow("result into a missing folder")
      << 3 << "no/such/folder/r.txt" << "Cannot create file \"%1\". " + Says(&Texts::noSuchFolder);
  QTest::newRow("picture into a missing folder")
      << 4 << "no/such/folder/p.bmp" << "Cannot create file \"%1\". " + Says(&Texts::noSuchFolder);
  // /dev/full can be opened but refuses every write for lack of space, so these rows reach the
  // failure after the file was created.
  QTest::newRow("result on a full disk") << 3 << "/dev/full" << "Stream write error";
  QTest::newRow("picture on a full disk") << 4 << "/dev/full" << "Stream write error";
}
// clang-format on

void CommandsTest::saveFailures() {
  QFETCH(int, button);
  QFETCH(QString, name);
  QFETCH(QString, message);
  TForm1& f = *form_;
  if (!QFileInfo::exists(QStringLiteral("/dev/full")) && name == u"/dev/full")
    QSKIP("no /dev/full");
  QTest::mouseClick(f.Button1, Qt::LeftButton);  // a result and a preview exist
  // A real picture is needed here: the preview of an empty one saves as 0 bytes, and writing
  // nothing would not fail on a full disk.
  QVERIFY(QFile::copy(Data("bmpsuite/g/pal8.bmp"), Path("p.bmp")));
  Answer(Path("p.bmp"));
  QTest::mouseClick(f.Button2, Qt::LeftButton);
  QTest::mouseClick(f.Button1, Qt::LeftButton);
  // /dev/full is used as it stands; Path takes only names inside the test's folder.
  const QString path = name.startsWith(u'/') ? name : Path(name);
  Answer(path);
  QTest::mouseClick(button == 3 ? f.Button3 : f.Button4, Qt::LeftButton);
  // The full stop is added here because no row of this table carries it, unlike the rows of
  // openPictureFailures.
  QCOMPARE(messages_, QStringList{message.arg(QDir::toNativeSeparators(path)) + u'.'});
}

void CommandsTest::editedResultIsSaved() {
  TForm1& f = *form_;
  // No picture is needed: the run puts the template's own lines in the view, which begin with
  // ":location".
  QTest::mouseClick(f.Button1, Qt::LeftButton);
  f.Memo1->setFocus();
  f.Memo1->SetCaret(0, 0);
  // Sent as text with an unknown key, because what matters is the character a Cyrillic keyboard
  // layout delivers.
  QTest::sendKeyEvent(QTest::Click, f.Memo1, Qt::Key_unknown, QString::fromUtf8("Ж"),
                      Qt::NoModifier);
  QTest::keyClick(f.Memo1, Qt::Key_X);
  Answer(Path("edited.txt"));
  QTest::mouseClick(f.Button3, Qt::LeftButton);
  const QByteArray saved = Slurp(Path("edited.txt"));
  // The letter is stored as the single Windows-1251 byte C6, not as two bytes of UTF-8, and the x
  // typed next follows it, so the caret moved on by one.
  QVERIFY(saved.startsWith("\xC6x:location\r\n"));
  QCOMPARE(saved, QByteArray::fromStdString(f.Memo1->TextBytes()));
}

void CommandsTest::droppedPictureIsOpened() {
  TForm1& f = *form_;
  QVERIFY(QFile::copy(Data("pngsuite/basn2c08.png"), Path("dropped.png")));
  // Dropped on a field that would take text: the window opens the file.
  QMimeData data;
  // The drag carries both a file and its path as text, so the field has something it could insert.
  data.setUrls({QUrl::fromLocalFile(Path("dropped.png"))});
  data.setText(Path("dropped.png"));
  QWidget* target = f.Edit1;
  const QPoint at(5, 5);
  // Qt delivers a drag as an enter followed by a drop; both go to the field, and both must be
  // accepted for the file to be opened.
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  QVERIFY(drop.isAccepted());
  // Polls while events run, so the test holds whether the file is opened during the drop or
  // shortly after it.
  QTRY_VERIFY(f.Image1->SourcePicture() != nullptr);
  QCOMPARE(f.Image1->PictureWidth(), 32);
  // Still the default template: the dropped path was not inserted as text.
  QCOMPARE(f.Edit1->text(), QStringLiteral("txtcolor=%d; p(char(160));"));
  QCOMPARE(messages_, QStringList());
}

void CommandsTest::textFieldsHaveNoLengthLimit() {
  TForm1& f = *form_;
  // Well above 32767, the length at which a QLineEdit cuts its text unless told otherwise.
  const QString longText(100000, u'a');
  // The casts give the list one element type, since the fields are of different classes.
  for (QLineEdit* field : {static_cast<QLineEdit*>(f.Edit1), static_cast<QLineEdit*>(f.Edit2),
                           static_cast<QLineEdit*>(f.SpinEdit1)}) {
    field->setText(longText);
    QCOMPARE(field->text().size(), longText.size());
  }
  // 100000 letters and the two characters of "%d" make the 100002 expected below. No picture is
  // open, so the run creates no lines from this long template.
  f.Edit1->setText(longText + QStringLiteral("%d"));
  QTest::mouseClick(f.Button1, Qt::LeftButton);
  QCOMPARE(messages_, QStringList());
  QCOMPARE(f.LineTemplateSetting().size(), std::size_t{100002});
}

void CommandsTest::dialogsWriteNoSettings() {
  TForm1& f = *form_;
  // One dialog is cancelled and one accepted, so both ways of closing are covered.
  Answer(std::nullopt);
  QTest::mouseClick(f.Button2, Qt::LeftButton);
  Answer(Path("r.txt"));
  QTest::mouseClick(f.Button3, Qt::LeftButton);
  form_.reset();  // the dialogs are gone with the window
  // Hidden entries count too. The folder is shared by the whole run and this test is declared
  // last, so traces left by the dialogs of earlier tests would also be found.
  QCOMPARE(QDir(configFolder_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
           QStringList());
}

QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
