#include "engine/errors.h"

#include "engine/messages.h"

namespace i2v {

OutOfMemoryError::OutOfMemoryError() : std::runtime_error(messages::kOutOfMemory) {}

std::string WithFullStop(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

}  // namespace i2v
