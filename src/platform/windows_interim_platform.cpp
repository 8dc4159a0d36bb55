/*
 * Carries out Platform's file-by-file operations through wide-character Win32 calls and turns each
 * failure into a WindowsError status that quotes the path. Making a directory succeeds if a
 * directory is already there. Writing a file fills and flushes a temporary file beside the target,
 * then renames it over the target.
 */
#include "platform/windows_interim_platform.h"

#include <windows.h>

#include "platform/windows_system.h"

namespace {

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace

Status InterimWindowsPlatform::CurrentDir(std::string* dir, size_t max_length) {
  return CurrentDirectory(dir, max_length);
}

Status InterimWindowsPlatform::MakeDir(const std::string& path) {
  std::wstring wide = Widen(path);
  if (CreateDirectoryW(wide.c_str(), nullptr)) return Status::Ok();
  DWORD error = GetLastError();
  // CreateDirectoryW reports this for any entry at the name, but only a directory there counts as
  // done; anything else is reported as ERROR_DIRECTORY.
  if (error == ERROR_ALREADY_EXISTS) {
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return Status::Ok();
    }
    error = ERROR_DIRECTORY;
  }
  return WindowsError("cannot create directory " + Quoted(path), error);
}

Status InterimWindowsPlatform::WriteFile(const std::string& path, const std::string& contents) {
  const std::wstring target = Widen(path);
  const size_t slash = target.find_last_of(L"\\/");
  // The temporary file sits beside the target so that the move is a rename. A bare name such as
  // a.cfg uses '.', and x\a.cfg uses 'x'.
  const std::wstring dir = slash == std::wstring::npos ? L"." : target.substr(0, slash);
  DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
    return WindowsError("cannot write " + Quoted(path), ERROR_ACCESS_DENIED);
  }
  wchar_t temp[MAX_PATH + 1];
  // With a zero unique number this call also creates the empty file, which is why it is opened
  // with TRUNCATE_EXISTING below.
  if (GetTempFileNameW(dir.c_str(), L".zs", 0, temp) == 0) {
    return WindowsError("cannot write " + Quoted(path), GetLastError());
  }
  HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  if (error == ERROR_SUCCESS) {
    DWORD written = 0;
    if (!::WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written,
                     nullptr) ||
        !FlushFileBuffers(file)) {
      error = GetLastError();
    }
    CloseHandle(file);
  }
  if (error == ERROR_SUCCESS &&
      !MoveFileExW(temp, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
  }
  // Any failure removes the temporary file and leaves the target as it was.
  if (error != ERROR_SUCCESS) {
    DeleteFileW(temp);
    return WindowsError("cannot write " + Quoted(path), error);
  }
  return Status::Ok();
}
