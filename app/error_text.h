// The text a user reads for an error, the same in the window's error box and
// on the batch converter's standard error.
#pragma once

#include <exception>
#include <string>

namespace i2v {

// A full stop is added when the message is not empty and its last byte has a
// higher code than '.': "Division by zero" gets one, "... (crc error)" does not.
std::string WithFullStop(std::string message);

// The message of an error as UTF-8, with the full-stop rule applied. File
// and picture errors quote paths, which are the file system's bytes (UTF-8)
// and pass unchanged; every other message (a line format error quoting the
// template, say) is Windows-1251 text and is converted. A failed allocation
// reads "Out of memory".
std::string UserMessage(const std::exception_ptr& error);

}  // namespace i2v
