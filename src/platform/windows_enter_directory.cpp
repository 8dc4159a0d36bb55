#include <windows.h>

#include "platform/enter_directory.h"
#include "platform/windows_system.h"

Status EnterDirectory(const std::string& dir) {
  const std::wstring path = Widen(dir);
  // Each level from the top; one that exists already is passed over. A drive ("C:") or the
  // first components of a network path ("\\server\share") are never made.
  for (size_t end = path.find_first_of(L"\\/", 1);; end = path.find_first_of(L"\\/", end + 1)) {
    const std::wstring level = path.substr(0, end);
    const bool is_root = level.empty() || level.back() == L':' || level.back() == L'\\' ||
                         level.back() == L'/' || level.rfind(L"\\\\", 0) == 0;
    if (!is_root && !CreateDirectoryW(level.c_str(), nullptr)) {
      const DWORD error = GetLastError();
      const DWORD attributes = GetFileAttributesW(level.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return WindowsError("cannot create directory '" + Narrow(level) + "'", error);
      }
    }
    if (end == std::wstring::npos) break;
  }
  if (!SetCurrentDirectoryW(path.c_str())) {
    return WindowsError("cannot enter directory '" + dir + "'", GetLastError());
  }
  return Status::Ok();
}
