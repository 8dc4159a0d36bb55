#include "platform/windows_file_system.h"

#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <algorithm>
#include <atomic>

#include "platform/platform.h"
#include "platform/windows_system.h"

namespace {

// The lock file of the program in a directory it writes in: never one of its temporary files.
// The reasons of the POSIX build, word for word: an operator's scripts see one set of texts.
constexpr char kLinkInTheWay[] = "Is a symbolic link, which is not followed";
constexpr char kNotADirectory[] = "Not a directory";

// What an FsHandle stands for.
struct Opened {
  HANDLE handle;
  std::wstring path;
  bool directory;
};

Opened& Of(FsHandle handle) { return *reinterpret_cast<Opened*>(handle); }

FsHandle Hold(HANDLE handle, std::wstring path, bool directory) {
  return reinterpret_cast<FsHandle>(new Opened{handle, std::move(path), directory});
}

std::wstring PathOf(FsHandle dir, const std::string& name) {
  return Of(dir).path + L"\\" + Widen(name);
}

// The only place a Windows error code becomes an FsError.
FsError Error(DWORD code) {
  FsError::Kind kind = FsError::Kind::kOther;
  switch (code) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      kind = FsError::Kind::kExists;
      break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      kind = FsError::Kind::kMissing;
      break;
    case ERROR_SHARING_VIOLATION:
      kind = FsError::Kind::kBusy;
      break;
    default:
      break;
  }
  return FsError(kind, WindowsError("", code).reason());
}

FsError LastError() { return Error(GetLastError()); }

// The SID in a token's TokenUser or TokenOwner information, as bytes; empty when unknown.
std::string TokenSid(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
  DWORD size = 0;
  GetTokenInformation(token, kind, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (size == 0 || !GetTokenInformation(token, kind, buffer.data(), size, &size)) return {};
  PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                               : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
  return std::string(static_cast<const char*>(sid), GetLengthSid(sid));
}

// Whether the open `handle` (with READ_CONTROL) is owned by this process's user, or by the owner
// its token gives new files (the administrators, when elevated).
bool OwnedByUs(HANDLE handle) {
  static const std::pair<std::string, std::string> us = [] {
    std::pair<std::string, std::string> sids;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return sids;
    sids = {TokenSid(token, TokenUser), TokenSid(token, TokenOwner)};
    CloseHandle(token);
    return sids;
  }();
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  std::string sid;
  if (owner != nullptr && IsValidSid(owner)) {
    sid.assign(static_cast<const char*>(owner), GetLengthSid(owner));
  }
  LocalFree(descriptor);
  return !sid.empty() && (sid == us.first || sid == us.second);
}

// Whether an entry of the access list of the open `handle` (with READ_CONTROL) lets Everyone,
// Users or Authenticated Users read its data. No access list at all lets everyone do anything.
bool OthersMayRead(HANDLE handle) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool may_read = acl == nullptr;
  static const WELL_KNOWN_SID_TYPE kOthers[] = {WinWorldSid, WinBuiltinUsersSid,
                                                WinAuthenticatedUserSid};
  constexpr ACCESS_MASK kReading = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;
  for (DWORD i = 0; acl != nullptr && !may_read && i < acl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(acl, i, &entry)) break;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE ||
        (allowed->Header.AceFlags & INHERIT_ONLY_ACE) || !(allowed->Mask & kReading)) {
      continue;
    }
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    for (WELL_KNOWN_SID_TYPE other : kOthers) {
      if (IsWellKnownSid(sid, other)) may_read = true;
    }
  }
  LocalFree(descriptor);
  return may_read;
}

bool NotFound(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// What the open `handle` to `path` is. Some systems open what a link leads to even when asked
// for the link itself, but name it a reparse point by path; the open handle keeps the entry from
// being swapped in between.
FsError Describe(HANDLE handle, const std::wstring& path, bool follow, EntryStat* stat) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return LastError();
  DWORD attributes = info.dwFileAttributes;
  if (!follow) {
    const DWORD by_path = GetFileAttributesW(path.c_str());
    if (by_path != INVALID_FILE_ATTRIBUTES) attributes |= by_path & FILE_ATTRIBUTE_REPARSE_POINT;
  }
  *stat = EntryStat();
  if (!follow && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    stat->type = EntryStat::Type::kLink;
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    stat->type = EntryStat::Type::kDirectory;
  } else if (GetFileType(handle) != FILE_TYPE_DISK) {
    stat->type = EntryStat::Type::kOther;
  } else {
    stat->type = EntryStat::Type::kFile;
  }
  stat->size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  stat->device = info.dwVolumeSerialNumber;
  stat->inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  stat->mine = OwnedByUs(handle);
  if (stat->type == EntryStat::Type::kFile) stat->others_may_read = OthersMayRead(handle);
  stat->modified = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                   info.ftLastWriteTime.dwLowDateTime;
  return FsError();
}

// Opens what is at `path` itself, a reparse point included, without following it.
HANDLE OpenEntry(const std::wstring& path, DWORD access, bool follow) {
  return CreateFileW(path.c_str(), access | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                     nullptr);
}

std::atomic<bool> interrupted{false};

BOOL WINAPI HoldInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  interrupted = true;
  return TRUE;
}

}  // namespace

std::unique_ptr<FileSystem> NewSystemFileSystem() { return std::make_unique<WindowsFileSystem>(); }

FsError WindowsFileSystem::CurrentDirPath(size_t max_length, std::string* path) {
  Status status = CurrentDirectory(path, max_length);
  return status.ok() ? FsError() : FsError(FsError::Kind::kOther, status.reason());
}

FsError WindowsFileSystem::OpenCurrentDir(FsHandle* dir) {
  *dir = kNoHandle;
  // Only the rights to read it: a run that only reads (a check) needs no more. No leave to
  // delete: the directory stays where it is while the program runs.
  HANDLE handle =
      CreateFileW(L".", FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                             VOLUME_NAME_DOS);
    if (length == 0) {
      FsError error = LastError();
      CloseHandle(handle);
      return error;
    }
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(length + 1);
  }
  while (path.size() > 1 && path.back() == L'\\') path.pop_back();
  *dir = Hold(handle, std::move(path), true);
  return FsError();
}

FsError WindowsFileSystem::OpenRootDir(const std::string& root, FsHandle* dir) {
  *dir = kNoHandle;
  std::wstring path = Widen(root);
  // A root without a drive ("\\" or "/") is the current drive's, as the system takes a path.
  wchar_t full[MAX_PATH];
  const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  if (length > 0 && length < MAX_PATH) path.assign(full, length);
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  *dir = Hold(handle, std::move(path), true);
  return FsError();
}

FsError WindowsFileSystem::ReadLink(FsHandle dir, const std::string& name, std::string* target,
                                    EntryStat* link) {
  // The system resolves a reparse point: what it leads to is given as the final path of the
  // entry it opens.
  const std::wstring path = PathOf(dir, name);
  HANDLE handle = OpenEntry(path, 0, false);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  FsError error = Describe(handle, path, false, link);
  CloseHandle(handle);
  if (!error.ok()) return error;
  if (link->type != EntryStat::Type::kLink) return Error(ERROR_NOT_A_REPARSE_POINT);
  handle = OpenEntry(path, 0, true);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  std::wstring final_path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetFinalPathNameByHandleW(
        handle, final_path.data(), static_cast<DWORD>(final_path.size()), VOLUME_NAME_DOS);
    if (length == 0) {
      error = LastError();
      break;
    }
    if (length < final_path.size()) {
      final_path.resize(length);
      break;
    }
    final_path.resize(length + 1);
  }
  CloseHandle(handle);
  if (!error.ok()) return error;
  if (final_path.starts_with(L"\\\\?\\")) final_path.erase(0, 4);
  *target = Narrow(final_path);
  return FsError();
}

FsError WindowsFileSystem::CheckMayWriteIn(FsHandle dir) {
  // The rights to make files and directories in it are what "may write in it" means here; the
  // system checks them against the directory's access list when they are asked for.
  HANDLE handle =
      CreateFileW(Of(dir).path.c_str(), FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | SYNCHRONIZE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  CloseHandle(handle);
  return FsError();
}

FsError WindowsFileSystem::OpenDir(FsHandle parent, const std::string& name, FsHandle* dir) {
  *dir = kNoHandle;
  const std::wstring path = PathOf(parent, name);
  // Without leave to delete: the paths below it stay stable while it is held.
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  EntryStat stat;
  FsError error = Describe(handle, path, false, &stat);
  if (error.ok() && stat.type == EntryStat::Type::kLink) {
    error = FsError(FsError::Kind::kOther, kLinkInTheWay);
  } else if (error.ok() && stat.type != EntryStat::Type::kDirectory) {
    error = FsError(FsError::Kind::kOther, kNotADirectory);
  }
  if (!error.ok()) {
    CloseHandle(handle);
    return error;
  }
  *dir = Hold(handle, path, true);
  return FsError();
}

FsError WindowsFileSystem::MakeDir(FsHandle parent, const std::string& name) {
  if (CreateDirectoryW(PathOf(parent, name).c_str(), nullptr)) return FsError();
  return LastError();
}

FsError WindowsFileSystem::Stat(FsHandle dir, const std::string& name, bool follow,
                                EntryStat* stat) {
  *stat = EntryStat();
  const std::wstring path = PathOf(dir, name);
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    return NotFound(code) ? FsError() : Error(code);
  }
  HANDLE handle = OpenEntry(path, 0, follow);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // A link that leads nowhere.
    if (follow && NotFound(code)) return FsError();
    return Error(code);
  }
  FsError error = Describe(handle, path, follow, stat);
  CloseHandle(handle);
  return error;
}

FsError WindowsFileSystem::StatOpen(FsHandle handle, EntryStat* stat) {
  return Describe(Of(handle).handle, Of(handle).path, false, stat);
}

FsError WindowsFileSystem::CheckMayReplace(FsHandle dir, const std::string& name) {
  // A read-only file would refuse its replacement only at the rename, when others may have been
  // replaced already.
  const DWORD attributes = GetFileAttributesW(PathOf(dir, name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  if (attributes & FILE_ATTRIBUTE_READONLY) return Error(ERROR_ACCESS_DENIED);
  return FsError();
}

FsError WindowsFileSystem::OpenFile(FsHandle dir, const std::string& name, FsHandle* file) {
  *file = kNoHandle;
  const std::wstring path = PathOf(dir, name);
  HANDLE handle = OpenEntry(path, GENERIC_READ, false);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  *file = Hold(handle, path, false);
  return FsError();
}

FsError WindowsFileSystem::Read(FsHandle file, size_t max_size, std::string* contents) {
  contents->clear();
  LARGE_INTEGER start = {};
  if (!SetFilePointerEx(Of(file).handle, start, nullptr, FILE_BEGIN)) return LastError();
  char buffer[65536];
  while (contents->size() < max_size) {
    DWORD read = 0;
    const DWORD wanted =
        static_cast<DWORD>(std::min<size_t>(sizeof buffer, max_size - contents->size()));
    if (!ReadFile(Of(file).handle, buffer, wanted, &read, nullptr)) {
      contents->clear();
      return LastError();
    }
    if (read == 0) break;
    contents->append(buffer, read);
  }
  return FsError();
}

FsError WindowsFileSystem::MakeFile(FsHandle dir, const std::string& name, bool, FsHandle* file) {
  *file = kNoHandle;
  const std::wstring path = PathOf(dir, name);
  // Its access rights are those its directory passes on, as for any new file.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  *file = Hold(handle, path, false);
  return FsError();
}

FsError WindowsFileSystem::Write(FsHandle file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20));
    if (!WriteFile(Of(file).handle, bytes.data(), chunk, &written, nullptr)) return LastError();
    bytes.remove_prefix(written);
  }
  return FsError();
}

FsError WindowsFileSystem::Flush(FsHandle handle) {
  // A directory is flushed by its renames, which are written through.
  if (Of(handle).directory) return FsError();
  return FlushFileBuffers(Of(handle).handle) ? FsError() : LastError();
}

std::vector<FsError> WindowsFileSystem::FlushAll(const std::vector<FsHandle>& handles) {
  return FlushConcurrently(handles, [this](FsHandle handle) { return Flush(handle); });
}

FsError WindowsFileSystem::Close(FsHandle handle) {
  Opened* opened = &Of(handle);
  const bool closed = CloseHandle(opened->handle);
  const DWORD code = GetLastError();
  delete opened;
  return closed ? FsError() : Error(code);
}

FsError WindowsFileSystem::CopyMetadata(FsHandle, FsHandle) {
  // A replaced file takes the access rights its directory passes on, as a new file does.
  return FsError();
}

FsError WindowsFileSystem::SetOwner(FsHandle, FsHandle) {
  // New entries take the owner and access rights the system gives them in their directory.
  return FsError();
}

FsError WindowsFileSystem::Rename(FsHandle dir, const std::string& from, const std::string& to) {
  const std::wstring source = PathOf(dir, from);
  const std::wstring target = PathOf(dir, to);
  // A file another process has open (a check reading it, a virus scanner) cannot be replaced
  // until it is closed; such a reader holds it for moments, so the rename is tried again for up
  // to a second before its failure counts.
  constexpr int kTries = 50;
  constexpr DWORD kPauseMs = 20;
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return FsError();
    }
    const DWORD code = GetLastError();
    if (attempt == kTries || (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION)) {
      return Error(code);
    }
    Sleep(kPauseMs);
  }
}

FsError WindowsFileSystem::Link(FsHandle dir, const std::string& from, const std::string& to) {
  // A copy, not a second name: not every Windows file system has hard links. Its bytes are the
  // old file's, which is all that putting it back or keeping it needs.
  if (CopyFileW(PathOf(dir, from).c_str(), PathOf(dir, to).c_str(), TRUE)) return FsError();
  return LastError();
}

FsError WindowsFileSystem::Unlink(FsHandle dir, const std::string& name) {
  return DeleteFileW(PathOf(dir, name).c_str()) ? FsError() : LastError();
}

FsError WindowsFileSystem::List(FsHandle dir, std::vector<std::string>* names) {
  names->clear();
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((Of(dir).path + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND ? FsError() : Error(code);
  }
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names->push_back(Narrow(name));
  } while (FindNextFileW(search, &found));
  const DWORD code = GetLastError();
  FindClose(search);
  return code == ERROR_NO_MORE_FILES ? FsError() : Error(code);
}

// A file of the program's own, open for writing with no sharing: a user who may only read the
// directory can neither make it nor open it so. The system removes it when it is closed, or
// when the process ends.
FsError WindowsFileSystem::Lock(FsHandle dir, FsHandle* lock) {
  *lock = kNoHandle;
  const std::wstring path = Of(dir).path + L"\\" + Widen(kLockFileName);
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    *lock = Hold(handle, path, false);
    return FsError();
  }
  const DWORD code = GetLastError();
  // Held, or being removed by the run that held it.
  const bool held = code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED;
  return Error(held ? ERROR_SHARING_VIOLATION : code);
}

void WindowsFileSystem::Unlock(FsHandle, FsHandle lock) { Close(lock); }

LockState WindowsFileSystem::TestLock(FsHandle dir) {
  // The lock file is there only while a run holds it open unshared (or is closing it), unless
  // something else left it; only then is it opened, to tell the two apart.
  const std::wstring path = Of(dir).path + L"\\" + Widen(kLockFileName);
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    const bool gone = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    return gone ? LockState::kFree : LockState::kUntold;
  }
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return LockState::kFree;
  }
  const DWORD code = GetLastError();
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED) return LockState::kHeld;
  return code == ERROR_FILE_NOT_FOUND ? LockState::kFree : LockState::kUntold;
}

// Ctrl-C and Ctrl-Break at the console wait while the set is staged and replaced, then
// end the process as they would have: a set is never left half replaced.
void WindowsFileSystem::HoldSignals(bool hold) {
  if (hold) {
    SetConsoleCtrlHandler(HoldInterrupt, TRUE);
    return;
  }
  SetConsoleCtrlHandler(HoldInterrupt, FALSE);
  if (interrupted) ExitProcess(STATUS_CONTROL_C_EXIT);
}
