#include "tests/support/system_texts.h"

namespace i2v::support {

// glibc's strerror texts, written out: the messages must read exactly so.
const SystemTexts& Says() {
  static const SystemTexts texts{
      "No such file or directory", "No such file or directory", "Is a directory",
      "Not a directory",           "Not a directory",           "Bad file descriptor"};
  return texts;
}

}  // namespace i2v::support
