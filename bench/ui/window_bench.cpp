// The window's commands on a big picture, timed as a user meets them: from
// the command's start until the view has painted what it shows. Runs on the
// offscreen platform. A plain QPlainTextEdit given the same result text is
// timed beside Memo1 in the same process, for scale.
//
//   window_bench PICTURE [CELL_WIDTH CELL_HEIGHT] [REPETITIONS]
//
// Make a 4096 x 4096 photo-like PNG with: png_bench --write-sample FILE
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/application.h"
#include "ui/error_box.h"
#include "ui/unit1.h"

namespace {

double Milliseconds(const std::function<void()>& step) {
  QElapsedTimer clock;
  clock.start();
  step();
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

long PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// A count of repetitions as the command line gives it: a whole number, at least 1.
std::optional<int> ParseRepetitions(std::string_view text) {
  int count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (error != std::errc() || end != text.data() + text.size() || count < 1) return std::nullopt;
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::optional<int> repetitionsGiven = argc > 4 ? ParseRepetitions(argv[4]) : 5;
  if (argc < 2 || !repetitionsGiven) {
    (void)std::fprintf(stderr,
                       "usage: window_bench PICTURE [CELL_WIDTH CELL_HEIGHT] [REPETITIONS]\n"
                       "       (REPETITIONS: a whole number, at least 1)\n");
    return 2;
  }
  const QString picture = QString::fromLocal8Bit(argv[1]);
  const QString cellWidth = argc > 3 ? QString::fromLatin1(argv[2]) : QStringLiteral("8");
  const QString cellHeight = argc > 3 ? QString::fromLatin1(argv[3]) : QStringLiteral("12");
  const int repetitions = *repetitionsGiven;
  i2v::SetUpApplication();
  int errors = 0;
  i2v::SetErrorBoxHook([&](const i2v::ErrorBoxContent& content) {
    ++errors;
    (void)std::fprintf(stderr, "error: %s\n", content.text.toUtf8().constData());
  });

  i2v::TForm1 form;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  form.SpinEdit1->setText(cellWidth);
  form.SpinEdit2->setText(cellHeight);

  std::vector<double> open, convert, typing, plainSet;
  for (int i = 0; i < repetitions; ++i) {
    open.push_back(Milliseconds([&] {
      i2v::RunHandler([&] { form.OpenPictureFile(picture); });
      form.Image1->repaint();
    }));
    convert.push_back(Milliseconds([&] {
      form.Button1->click();
      form.Memo1->repaint();
    }));
    form.Memo1->setFocus();
    QTest::keyClick(form.Memo1, Qt::Key_End, Qt::ControlModifier);
    typing.push_back(Milliseconds([&] {
      QTest::keyClick(form.Memo1, Qt::Key_X);
      form.Memo1->repaint();
    }));
  }
  const long peakWindow = PeakMegabytes();
  const std::string text = form.Memo1->TextBytes();
  const std::size_t lines = form.Memo1->LineCount();

  // The same text in a plain text edit, as the result view was before (a
  // minute and a half for 500 MB, so only for smaller texts).
  constexpr std::size_t kPlainLimit = 64u << 20;
  const QString unicode =
      text.size() <= kPlainLimit
          ? QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()))
          : QString();
  for (int i = 0; i < (text.size() <= kPlainLimit ? std::min(repetitions, 3) : 0); ++i) {
    QPlainTextEdit plain;
    plain.resize(form.Memo1->size());
    plain.show();
    plainSet.push_back(Milliseconds([&] {
      plain.setPlainText(unicode);
      plain.repaint();
    }));
  }

  std::printf("picture %s, cells %s x %s, %zu result lines, %zu bytes, %d repetitions\n", argv[1],
              qPrintable(cellWidth), qPrintable(cellHeight), lines, text.size(), repetitions);
  std::printf("open until the source view has painted     median %8.1f ms\n", Median(open));
  std::printf("convert until Memo1 has painted            median %8.1f ms\n", Median(convert));
  std::printf("one key typed at the end, repainted        median %8.2f ms\n", Median(typing));
  if (!plainSet.empty())
    std::printf(
        "QPlainTextEdit::setPlainText + paint       median %8.1f ms  (%.1fx Memo1's convert)\n",
        Median(plainSet), Median(plainSet) / Median(convert));
  std::printf("peak memory with the window's run          %8ld MiB\n", peakWindow);
  return errors == 0 ? 0 : 1;
}
