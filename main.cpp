// Start-up and shut-down of the window program.
#include <QApplication>
#include <memory>

#include "ui/application.h"
#include "ui/background_work.h"
#include "ui/error_box.h"
#include "ui/unit1.h"

int main(int argc, char* argv[]) {
  // At 125 % and 150 % the window scales itself by the screen's pixels per
  // inch, as designed: its font at its real pixel size, its places by that
  // font. Qt scales by whole steps only, so text is never drawn through a
  // fractional transform, which cuts glyphs to boxes measured at the
  // unscaled size (Windows' GDI font engine: letters lose their left
  // strokes).
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
      Qt::HighDpiScaleFactorRoundingPolicy::RoundPreferFloor);
  QApplication app(argc, argv);
  // Title from the executable's name, icon MAINICON.
  i2v::SetUpApplication();

  // The first and only window: closing it ends the program at once, with
  // no question and nothing written.
  auto form = std::make_unique<i2v::TForm1>();
  i2v::Form1 = form.get();
  // Qt's own start-up arguments (-qwindowgeometry, -qwindowtitle) and the
  // window system decide a maximised or minimised start; otherwise the
  // window opens at its designed place and size.
  form->show();

  // "image2varnok PICTURE" opens the picture once the window is up, as Open
  // picture would, errors in the error box. Qt has taken its own options
  // out of the arguments by now.
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() > 1) {
    const QString& picture = arguments.at(1);
    i2v::RunWhenIdle(form.get(), [picture] {
      i2v::RunHandler([&picture] { i2v::Form1->OpenPictureFile(picture); });
    });
  }

  const int code = app.exec();
  i2v::Form1 = nullptr;
  return code;
}
