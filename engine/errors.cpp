/*
 * Gives the out-of-memory exception its fixed text; throwers pass nothing.
 */
#include "engine/errors.h"

#include "engine/messages.h"

namespace i2v {

OutOfMemoryError::OutOfMemoryError() : std::runtime_error(messages::kOutOfMemory) {}

}  // namespace i2v
