#include <windows.h>

#include <vector>

#include "platform/enter_directory.h"
#include "platform/windows_system.h"

namespace {

// The directories made for --directory, as full paths, outermost first, and the directory the
// process had before. Filled before the console handler is added, read-only afterwards.
std::vector<std::wstring> made;
std::wstring started_in;

std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return path;
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

void RemoveMade() {
  // A directory that is the current directory of the process cannot be removed.
  if (!made.empty()) SetCurrentDirectoryW(started_in.c_str());
  for (auto dir = made.rbegin(); dir != made.rend(); ++dir) {
    // A link put in its place is no directory of ours.
    const DWORD attributes = GetFileAttributesW(dir->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !RemoveDirectoryW(dir->c_str())) {
      return;  // Not empty, or not ours: its parents are not empty either.
    }
  }
}

// Called on a thread of its own. While the set is written, the platform's own handler, added
// later and so asked first, holds Ctrl-C back; otherwise the made directories are removed and
// the next handler ends the process as before. A directory that another handle holds open
// without FILE_SHARE_DELETE cannot be removed, and stays with its parents.
BOOL WINAPI RemoveMadeOnInterrupt(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    RemoveMade();
  }
  return FALSE;
}

std::wstring CurrentDirectoryW() {
  std::wstring current(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
    if (length < current.size()) {
      current.resize(length);
      return current;
    }
    current.resize(length);
  }
}

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

EnteredDirectory EnterDirectory(const std::string& dir, MissingDirectories missing) {
  const std::wstring path = Widen(dir);
  EnteredDirectory result;
  if (missing == MissingDirectories::kMake) started_in = CurrentDirectoryW();
  // Each level from the top; one that exists already is passed over. A drive ("C:") or the
  // first components of a network path ("\\server\share") are never made.
  for (size_t end = path.find_first_of(L"\\/", 1);; end = path.find_first_of(L"\\/", end + 1)) {
    const std::wstring level = path.substr(0, end);
    const bool is_root = level.empty() || level.back() == L':' || level.back() == L'\\' ||
                         level.back() == L'/' || level.rfind(L"\\\\", 0) == 0;
    if (is_root) {
      // Nothing to make or look at.
    } else if (missing == MissingDirectories::kLeave) {
      const DWORD attributes = GetFileAttributesW(level.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (IsMissing(error)) {
          result.exists = false;
          return result;
        }
        result.status = WindowsError("cannot enter directory '" + Narrow(level) + "'", error);
        return result;
      }
      if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        result.status =
            WindowsError("cannot enter directory '" + Narrow(level) + "'", ERROR_DIRECTORY);
        return result;
      }
    } else if (CreateDirectoryW(level.c_str(), nullptr)) {
      made.push_back(FullPath(level));
    } else {
      const DWORD error = GetLastError();
      const DWORD attributes = GetFileAttributesW(level.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        result.status = WindowsError("cannot create directory '" + Narrow(level) + "'", error);
        return result;
      }
    }
    if (end == std::wstring::npos) break;
  }
  if (!SetCurrentDirectoryW(path.c_str())) {
    result.status = WindowsError("cannot enter directory '" + dir + "'", GetLastError());
    return result;
  }
  if (!made.empty()) SetConsoleCtrlHandler(RemoveMadeOnInterrupt, TRUE);
  return result;
}

void RemoveEmptyDirectoriesMade() { RemoveMade(); }
