#include "platform/write_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/new_file.h"

namespace {

// The temporary name beside `path`: made afresh each time, so that a leftover is never reused.
std::string TempNameBeside(const std::string& path, int attempt) {
  return path + ".zarn-tmp-" + std::to_string(attempt);
}

// Opens a new temporary file beside `path` for writing, never one that is there already: a name
// that is taken, by anything (a link too, which another account may put there at any time), is
// passed over.
std::FILE* OpenTemp(const std::string& path, std::string* temp, int* error_number) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = TempNameBeside(path, attempt);
    std::FILE* file = OpenNewFile(*temp, error_number);
    if (file != nullptr || *error_number != EEXIST) return file;
  }
  *error_number = EEXIST;
  return nullptr;
}

}  // namespace

Status CheckMayWriteBeside(const std::string& path) {
  std::string temp;
  int error_number = 0;
  std::FILE* file = OpenTemp(path, &temp, &error_number);
  if (file == nullptr) return Status::IoError("cannot write '" + path + "'", error_number);
  std::fclose(file);
  std::remove(temp.c_str());
  if (int refusal = ReplaceRefusal(path); refusal != 0) {
    return Status::IoError("cannot write '" + path + "'", refusal);
  }
  return Status::Ok();
}

Status ReplaceWholeFile(const std::string& path, std::string_view contents) {
  std::string temp;
  int error_number = 0;
  auto failure = [&path](int error) {
    return Status::IoError("cannot write '" + path + "'", error);
  };
  std::FILE* file = OpenTemp(path, &temp, &error_number);
  if (file == nullptr) return failure(error_number);
  const bool written = std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
  error_number = errno;
  const bool closed = std::fclose(file) == 0;
  if (!closed && written) error_number = errno;
  if (!written || !closed) {
    std::remove(temp.c_str());
    return failure(error_number);
  }
  // std::filesystem::rename replaces an existing file on every system (std::rename does not on
  // Windows).
  std::error_code error;
  std::filesystem::rename(temp, path, error);
  if (error) {
    std::remove(temp.c_str());
    return Status::WithReason("cannot write '" + path + "'", error.message());
  }
  return Status::Ok();
}

bool NamesSameFile(const std::string& path, const std::string& other) {
  namespace fs = std::filesystem;
  const fs::path one(path);
  const fs::path two(other);
  auto directory = [](const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
  };
  // Each fails, so is false, when a path does not exist.
  std::error_code error;
  if (!fs::equivalent(directory(one), directory(two), error)) return false;
  return one.filename() == two.filename() || fs::equivalent(one, two, error);
}
