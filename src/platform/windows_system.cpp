/*
 * Converts text between the program's UTF-8 and the UTF-16 that Windows calls take, turns a
 * GetLastError code into a Status carrying the system's own message, and reads the current
 * directory as UTF-8. Widen and Narrow each call the system converter twice: once to learn the
 * length, then once to fill a string of exactly that length.
 */
#include "platform/windows_system.h"

#include <windows.h>

#include <cerrno>

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty()) return std::string();
  int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                   nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), narrow.data(),
                      length, nullptr, nullptr);
  return narrow;
}

Status WindowsError(std::string context, unsigned long code) {
  wchar_t* message = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text itself and stores its
  // address through the cast `&message`, which is why LocalFree must release it once it is
  // narrowed.
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string reason;
  if (length > 0) {
    reason = Narrow(std::wstring_view(message, length));
    LocalFree(message);
    // The system's messages end with a full stop and a line end; ours end with neither.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.')) {
      reason.pop_back();
    }
  }
  // When no message is found, or only the stripped punctuation was left, the bare number stands in
  // its place.
  if (reason.empty()) reason = "error " + std::to_string(code);
  return Status::WithReason(std::move(context), std::move(reason));
}

Status CurrentDirectory(std::string* dir, size_t max_length) {
  dir->clear();
  std::wstring wide(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(wide.size()), wide.data());
    if (length == 0) return WindowsError("_getcwd error", GetLastError());
    // A return below the buffer size is the path's length without its null. Otherwise it is the
    // size needed, null included: a 300-unit path in 260 units returns 301, the buffer grows to
    // 301, and the next call returns 300.
    if (length < wide.size()) {
      wide.resize(length);
      break;
    }
    wide.resize(length);
  }
  std::string utf8 = Narrow(wide);
  if (utf8.size() > max_length) return Status::IoError("_getcwd error", ERANGE);
  *dir = std::move(utf8);
  return Status::Ok();
}
