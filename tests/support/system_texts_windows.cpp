#include <windows.h>

#include "pictures/file_io.h"
#include "tests/support/system_texts.h"

namespace i2v::support {

// Windows words its errors in the user's language, so the texts are the
// system's own for the error each fault must raise.
const SystemTexts& Says() {
  static const SystemTexts texts{
      SystemErrorText(ERROR_FILE_NOT_FOUND), SystemErrorText(ERROR_PATH_NOT_FOUND),
      SystemErrorText(ERROR_ACCESS_DENIED),  SystemErrorText(ERROR_PATH_NOT_FOUND),
      SystemErrorText(ERROR_DIRECTORY),      SystemErrorText(ERROR_INVALID_HANDLE)};
  return texts;
}

}  // namespace i2v::support
