// The system's words for the faults the tests provoke, as the messages
// quote them (SystemErrorText): what differs between the systems, said once.
// One file per system (system_texts_linux.cpp, system_texts_windows.cpp).
#pragma once

#include <string>

namespace i2v::support {

struct SystemTexts {
  std::string noSuchFile;    // a name that is not in its folder
  std::string noSuchFolder;  // a folder on the way that does not exist
  std::string folderAsFile;  // a folder opened or created as a file
  std::string fileOnTheWay;  // a file where the way needs a folder ("a.txt/b.txt")
  std::string notAFolder;    // a file named as an output folder
  std::string closedInput;   // reading a standard input that is not there
};

const SystemTexts& Says();

}  // namespace i2v::support
