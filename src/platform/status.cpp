/*
 * Turns error numbers into strerror text and formats a Status as "context: reason".
 */
#include "platform/status.h"

#include <cstring>

Status Status::IoError(std::string context, int error_number) {
  return Status(std::move(context), std::strerror(error_number));
}

std::string Status::ToString() const { return ok() ? "OK" : context_ + ": " + reason_; }
