#include "app/error_text.h"

#include <new>

#include "app/codepage.h"
#include "engine/messages.h"
#include "pictures/errors.h"

namespace i2v {

std::string WithFullStop(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

std::string UserMessage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const FileError& e) {
    return WithFullStop(e.what());
  } catch (const PictureError& e) {
    return WithFullStop(e.what());
  } catch (const std::bad_alloc&) {
    return WithFullStop(messages::kOutOfMemory);
  } catch (const std::exception& e) {
    return Cp1251ToUtf8(WithFullStop(e.what()));
  }
}

}  // namespace i2v
