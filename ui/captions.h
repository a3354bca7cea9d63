// Every caption of the window, in one place (UTF-8; what the fields hold as
// defaults comes from app/defaults.h as Windows-1251 bytes).
#pragma once

namespace i2v::captions {

inline constexpr char kForm1[] = "Image2Varnok";
inline constexpr char kLabel7[] = "Исходное изображение";
inline constexpr char kButton2[] = "Открыть изображение";
inline constexpr char kLabel8[] = "Полученное изображение";
inline constexpr char kButton4[] = "Сохранить изображение";
inline constexpr char kLabel5[] =
    "Объявление локации и вспомогательных ф-ций. * заменяется на код полученного изображения";
inline constexpr char kLabel6[] = "Процедура переноса строки";
inline constexpr char kLabel3[] = "Строка вывода, где %d - цвет символа, %s - символ";
inline constexpr char kLabel1[] = "Ширина символа";
inline constexpr char kRadioButton1[] = "Преобразовать сложением";
inline constexpr char kLabel2[] = "Высота символа";
inline constexpr char kRadioButton2[] = "Преобразовать выбором";
inline constexpr char kLabel4[] = "Смещение для знака ";  // ends with a blank
inline constexpr char kCheckBox1[] = "Подбирать знак к цвету";
inline constexpr char kButton1[] = "Преобразовать!";
inline constexpr char kButton3[] = "Сохранить результат";
inline constexpr char kRadioButton3[] = "Преобразовать по восприятию";
inline constexpr char kCheckBox2[] = "Смешивать цвета";
inline constexpr char kSaveDialog1Filter[] = "Текстовые файлы|*.txt";

// The progress box of a command that runs longer than a second.
inline constexpr char kConverting[] = "Преобразование…";
inline constexpr char kOpening[] = "Открытие изображения…";
inline constexpr char kSaving[] = "Сохранение…";

}  // namespace i2v::captions
