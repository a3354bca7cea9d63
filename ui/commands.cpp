// The window's four commands: Convert, Open picture, Save result, Save picture.
#include "ui/unit1.h"

namespace i2v {

void TForm1::Button1Click(QObject* /*Sender*/) {}

void TForm1::Button2Click(QObject* /*Sender*/) {}

void TForm1::Button3Click(QObject* /*Sender*/) {}

void TForm1::Button4Click(QObject* /*Sender*/) {}

}  // namespace i2v
