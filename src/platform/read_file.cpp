/*
 * Reads a whole file through C stdio in 8 KiB chunks with a size cap, and turns any open, read or
 * size failure into an IoError Status naming the path.
 */
#include "platform/read_file.h"

#include <cerrno>
#include <cstdio>

Status ReadWholeFile(const std::string& path, size_t max_size, std::string* contents) {
  // Cleared first, so every failure, including an open that fails, leaves contents empty.
  contents->clear();
  auto failure = [&path](int error_number) {
    return Status::IoError("cannot read '" + path + "'", error_number);
  };
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return failure(errno);
  char buffer[8192];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    contents->append(buffer, count);
    if (contents->size() > max_size) {
      std::fclose(file);
      contents->clear();
      return failure(EFBIG);
    }
  }
  // A directory opens on some systems and fails only on reading, with EISDIR.
  const bool failed = std::ferror(file) != 0;
  // errno is saved before fclose, which may change it.
  const int error_number = errno;
  std::fclose(file);
  if (failed) return failure(error_number);
  return Status::Ok();
}
