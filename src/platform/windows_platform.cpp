#include "platform/windows_platform.h"

#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "platform/windows_system.h"

namespace {

constexpr wchar_t kTemporaryPrefix[] = L".zarn-setup-";
// The reasons of the POSIX build, word for word: an operator's scripts see one set of texts.
constexpr char kLinkInTheWay[] = "Is a symbolic link, which is not followed";
constexpr char kDirectoryInTheWay[] = "Is a directory";
constexpr char kNotAFile[] = "Not a regular file";
constexpr char kNotADirectory[] = "Not a directory";

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string CannotCreate(const RelativePath& path) {
  return "cannot create directory " + Quoted(Platform::DisplayPath(path));
}

std::string CannotWrite(const RelativePath& path) {
  return "cannot write " + Quoted(Platform::DisplayPath(path));
}

RelativePath Parent(const RelativePath& path) { return RelativePath(path.begin(), path.end() - 1); }

// Closes a handle when it goes.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_HANDLE_VALUE; }
  Handle& operator=(Handle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Opens what is at `path` itself, a reparse point included, without following it, and without
// leave to delete or rename it while the handle is open.
Handle OpenEntry(const std::wstring& path, DWORD access) {
  return Handle(CreateFileW(path.c_str(), access | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// The attributes of the entry at `path`, opened as `handle` by OpenEntry. Some systems open
// what a link leads to even when asked for the link itself, but name it a reparse point by path;
// the open handle keeps the entry from being swapped in between.
DWORD EntryAttributes(const Handle& handle, const std::wstring& path, DWORD* error) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!handle.valid() || !GetFileInformationByHandle(handle.get(), &info)) {
    *error = GetLastError();
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD by_path = GetFileAttributesW(path.c_str());
  if (by_path != INVALID_FILE_ATTRIBUTES) {
    info.dwFileAttributes |= by_path & FILE_ATTRIBUTE_REPARSE_POINT;
  }
  return info.dwFileAttributes;
}

// Whether `path`, links followed, is a directory.
bool LeadsToDirectory(const std::wstring& path, DWORD* error) {
  Handle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!handle.valid() || !GetFileInformationByHandle(handle.get(), &info)) {
    *error = GetLastError();
    return false;
  }
  *error = ERROR_ALREADY_EXISTS;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// What the commit holds for the length of one run of it.
class Commitment {
 public:
  Commitment(const std::wstring& install_path, CommitResult& result)
      : install_path_(install_path), result_(result) {}

  ~Commitment() {
    for (const Staged& staged : staged_) DeleteFileW(staged.temporary.c_str());
  }

  std::wstring Path(const RelativePath& path) const {
    std::wstring text = install_path_;
    for (const std::string& component : path) text += L'\\' + Widen(component);
    return text;
  }

  void MakeDir(const RelativePath& dir, bool must_be_real) {
    // Never made in a parent that a link replaced, or that is not there.
    if (!ParentReady(dir, CannotCreate(dir))) return;
    const std::wstring path = Path(dir);
    const bool made = CreateDirectoryW(path.c_str(), nullptr);
    DWORD error = made ? ERROR_SUCCESS : GetLastError();
    if (!made && error != ERROR_ALREADY_EXISTS) {
      Fail(WindowsError(CannotCreate(dir), error));
      return;
    }
    Handle handle = OpenEntry(path, 0);
    const DWORD attributes = EntryAttributes(handle, path, &error);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      Fail(WindowsError(CannotCreate(dir), error));
      return;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // Nothing is made below a directory that only needs to exist, so one that a link leads
      // to will do; it must lead to a directory.
      if (must_be_real) {
        Fail(Status::WithReason(CannotCreate(dir), kLinkInTheWay));
      } else if (!LeadsToDirectory(path, &error)) {
        Fail(WindowsError(CannotCreate(dir), error));
      }
      return;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      Fail(Status::WithReason(CannotCreate(dir), kNotADirectory));
      return;
    }
    if (must_be_real) held_dirs_[dir] = std::move(handle);
  }

  // Whether the directory that `entry` goes into is the installation directory or a real
  // directory below it, now held; if not, fails with `context`.
  bool ParentReady(const RelativePath& entry, const std::string& context) {
    const RelativePath parent = Parent(entry);
    if (parent.empty() || held_dirs_.count(parent)) return true;
    if (!ParentReady(parent, context)) return false;
    const std::wstring path = Path(parent);
    Handle handle = OpenEntry(path, 0);
    DWORD error = ERROR_SUCCESS;
    const DWORD attributes = EntryAttributes(handle, path, &error);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      Fail(WindowsError(context, error));
    } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      Fail(Status::WithReason(context, kLinkInTheWay));
    } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      Fail(Status::WithReason(context, kNotADirectory));
    } else {
      held_dirs_[parent] = std::move(handle);
      return true;
    }
    return false;
  }

  // Temporary files that a run killed before its renames left in `dir`.
  void RemoveLeftovers(const RelativePath& dir) {
    WIN32_FIND_DATAW found;
    const std::wstring path = Path(dir);
    HANDLE search = FindFirstFileW((path + L"\\" + kTemporaryPrefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW((path + L"\\" + found.cFileName).c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }

  // Reads the file that `path` would replace into `old` (empty and false when there is none).
  // Only a regular file may be replaced.
  bool ReadExisting(const RelativePath& path, bool* exists, std::string* old) {
    *exists = false;
    old->clear();
    const std::wstring wide_path = Path(path);
    Handle handle = OpenEntry(wide_path, GENERIC_READ);
    if (!handle.valid()) {
      DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND) {
        // Nothing there, or a link that leads nowhere.
        if (GetFileAttributesW(wide_path.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
        error = ERROR_SUCCESS;
      }
      if (error != ERROR_SUCCESS) {
        Fail(WindowsError(CannotWrite(path), error));
        return false;
      }
    }
    DWORD error = ERROR_SUCCESS;
    BY_HANDLE_FILE_INFORMATION info;
    info.dwFileAttributes =
        handle.valid() ? EntryAttributes(handle, wide_path, &error) : FILE_ATTRIBUTE_REPARSE_POINT;
    if (info.dwFileAttributes == INVALID_FILE_ATTRIBUTES) {
      Fail(WindowsError(CannotWrite(path), error));
      return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      Fail(Status::WithReason(CannotWrite(path), kLinkInTheWay));
      return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      Fail(Status::WithReason(CannotWrite(path), kDirectoryInTheWay));
      return false;
    }
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
      Fail(Status::WithReason(CannotWrite(path), kNotAFile));
      return false;
    }
    // A read-only file would refuse its replacement only at the rename, when others may have
    // been replaced already.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
      Fail(WindowsError(CannotWrite(path), ERROR_ACCESS_DENIED));
      return false;
    }
    *exists = true;
    char buffer[65536];
    for (;;) {
      DWORD read = 0;
      if (!ReadFile(handle.get(), buffer, sizeof buffer, &read, nullptr)) {
        Fail(WindowsError(CannotWrite(path), GetLastError()));
        return false;
      }
      if (read == 0) return true;
      old->append(buffer, read);
    }
  }

  // Writes `contents` to a new temporary file beside `path`, flushed to the disk, to be renamed
  // over `path` later. `old` is the file it replaces, to be put back should a later rename fail.
  bool Stage(const RelativePath& path, const std::string& contents,
             std::optional<std::string> old) {
    const std::wstring dir = Path(Parent(path));
    std::random_device random;
    for (int tries = 0; tries < 100; ++tries) {
      wchar_t suffix[17];
      std::swprintf(suffix, 17, L"%08x%08x", random(), random());
      std::wstring temporary = dir + L"\\" + kTemporaryPrefix + suffix;
      Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!file.valid()) {
        if (GetLastError() == ERROR_FILE_EXISTS) continue;
        Fail(WindowsError(CannotWrite(path), GetLastError()));
        return false;
      }
      staged_.push_back({path, temporary, std::move(old)});
      const char* data = contents.data();
      size_t left = contents.size();
      while (left > 0) {
        DWORD written = 0;
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(left, 1 << 20));
        if (!WriteFile(file.get(), data, chunk, &written, nullptr)) {
          Fail(WindowsError(CannotWrite(path), GetLastError()));
          return false;
        }
        data += written;
        left -= written;
      }
      if (!FlushFileBuffers(file.get())) {
        Fail(WindowsError(CannotWrite(path), GetLastError()));
        return false;
      }
      return true;
    }
    Fail(WindowsError(CannotWrite(path), ERROR_FILE_EXISTS));
    return false;
  }

  // Renames every staged file over its target, in the order staged. Should a rename be refused,
  // the files already replaced get their old bytes back, newest first, and the rest stay as they
  // were.
  void ReplaceAll() {
    std::vector<Staged> staged = std::move(staged_);
    staged_.clear();
    size_t done = 0;
    for (; done < staged.size(); ++done) {
      if (!MoveFileExW(staged[done].temporary.c_str(), Path(staged[done].path).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Fail(WindowsError("cannot replace " + Quoted(Platform::DisplayPath(staged[done].path)),
                          GetLastError()));
        break;
      }
    }
    for (size_t i = done; i < staged.size(); ++i) DeleteFileW(staged[i].temporary.c_str());
    if (done == staged.size()) return;
    for (size_t i = done; i-- > 0;) {
      const Staged& file = staged[i];
      const bool put_back =
          file.old ? Stage(file.path, *file.old, std::nullopt) &&
                         MoveFileExW(staged_.back().temporary.c_str(), Path(file.path).c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   : DeleteFileW(Path(file.path).c_str());
      if (!put_back) {
        Fail(WindowsError("cannot put back " + Quoted(Platform::DisplayPath(file.path)),
                          GetLastError()));
      }
      if (!staged_.empty()) {
        DeleteFileW(staged_.back().temporary.c_str());  // Gone already when it was moved.
        staged_.clear();
      }
    }
  }

  void Fail(Status status) { result_.failures.push_back(std::move(status)); }
  bool failed() const { return !result_.failures.empty(); }

 private:
  struct Staged {
    RelativePath path;
    std::wstring temporary;
    std::optional<std::string> old;
  };

  const std::wstring& install_path_;
  CommitResult& result_;
  std::map<RelativePath, Handle> held_dirs_;
  std::vector<Staged> staged_;
};

std::atomic<bool> interrupted{false};

BOOL WINAPI HoldInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  interrupted = true;
  return TRUE;
}

// Ctrl-C and Ctrl-Break at the console wait while the set is staged and replaced, then end the
// process as they would have: a set is never left half replaced.
class InterruptsHeld {
 public:
  InterruptsHeld() { SetConsoleCtrlHandler(HoldInterrupt, TRUE); }
  ~InterruptsHeld() {
    SetConsoleCtrlHandler(HoldInterrupt, FALSE);
    if (interrupted) ExitProcess(STATUS_CONTROL_C_EXIT);
  }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

// Holds a named mutex from construction on; the system releases it when the process ends.
class Lock {
 public:
  Lock(const std::wstring& name, const std::function<void()>& waiting) {
    // Every user who may run the program in the directory may wait for the lock and take it,
    // whoever made it first; asking for no more than that keeps it open to them.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;0x00100001;;;WD)", SDDL_REVISION_1,
                                                         &descriptor, nullptr);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    mutex_ = Handle(CreateMutexExW(descriptor ? &attributes : nullptr, name.c_str(), 0,
                                   SYNCHRONIZE | MUTEX_MODIFY_STATE));
    LocalFree(descriptor);
    if (!mutex_.valid()) {
      error_ = GetLastError();
      return;
    }
    DWORD outcome = WaitForSingleObject(mutex_.get(), 0);
    if (outcome == WAIT_TIMEOUT) {
      waiting();
      outcome = WaitForSingleObject(mutex_.get(), INFINITE);
    }
    // An abandoned mutex is ours all the same: its last holder ended without releasing it.
    held_ = outcome == WAIT_OBJECT_0 || outcome == WAIT_ABANDONED;
    if (!held_) error_ = GetLastError();
  }
  ~Lock() {
    if (held_) ReleaseMutex(mutex_.get());
  }
  bool held() const { return held_; }
  DWORD error() const { return error_; }

 private:
  Handle mutex_;
  bool held_ = false;
  DWORD error_ = ERROR_SUCCESS;
};

}  // namespace

WindowsPlatform::~WindowsPlatform() {
  if (install_dir_ != nullptr) CloseHandle(install_dir_);
}

Status WindowsPlatform::CurrentDir(std::string* dir, size_t max_length) {
  return CurrentDirectory(dir, max_length);
}

Status WindowsPlatform::OpenInstallDir() {
  // The rights to make files and directories in it are what "may write in it" means here; the
  // system checks them against the directory's access list. No leave to delete: the directory
  // stays where it is while the program runs.
  HANDLE dir = CreateFileW(L".",
                           FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY |
                               FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) {
    return WindowsError("cannot open the installation directory", GetLastError());
  }
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetFinalPathNameByHandleW(dir, path.data(), static_cast<DWORD>(path.size()),
                                             VOLUME_NAME_DOS);
    if (length == 0) {
      DWORD error = GetLastError();
      CloseHandle(dir);
      return WindowsError("cannot open the installation directory", error);
    }
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(length + 1);
  }
  if (install_dir_ != nullptr) CloseHandle(install_dir_);
  install_dir_ = dir;
  install_path_ = path;
  while (install_path_.size() > 1 && install_path_.back() == L'\\') install_path_.pop_back();
  return Status::Ok();
}

std::wstring WindowsPlatform::LockName() const {
  BY_HANDLE_FILE_INFORMATION info = {};
  GetFileInformationByHandle(install_dir_, &info);
  wchar_t name[64];
  std::swprintf(name, 64, L"Global\\zarn-setup-%08lx-%08lx%08lx", info.dwVolumeSerialNumber,
                info.nFileIndexHigh, info.nFileIndexLow);
  return name;
}

CommitResult WindowsPlatform::Commit(const InstallSet& set, const std::function<void()>& waiting) {
  CommitResult result;
  if (install_dir_ == nullptr) {
    result.failures.push_back(
        WindowsError("cannot open the installation directory", ERROR_INVALID_HANDLE));
    return result;
  }
  Lock lock(LockName(), waiting);
  if (!lock.held()) {
    result.failures.push_back(WindowsError("cannot lock the installation directory", lock.error()));
    return result;
  }

  // Declared after the lock and before the commitment: an interrupt waits for the temporary
  // files to go, and the lock goes with the process.
  InterruptsHeld interrupts_held;
  Commitment commitment(install_path_, result);
  std::set<RelativePath> cleaned;
  for (const InstallEntry& entry : set.entries) {
    if (entry.kind == InstallEntry::Kind::kDirectory) {
      commitment.MakeDir(entry.path, set.HoldsEntriesBelow(entry.path));
      continue;
    }
    if (!commitment.ParentReady(entry.path, CannotWrite(entry.path))) continue;
    if (cleaned.insert(Parent(entry.path)).second) commitment.RemoveLeftovers(Parent(entry.path));
    bool exists = false;
    std::string old;
    if (!commitment.ReadExisting(entry.path, &exists, &old)) continue;
    if (exists && old == entry.contents) continue;
    if (exists && entry.keep_backup) {
      RelativePath backup = entry.path;
      backup.back() += kBackupSuffix;
      bool backup_exists = false;
      std::string previous_backup;
      if (!commitment.ReadExisting(backup, &backup_exists, &previous_backup) ||
          !commitment.Stage(backup, old,
                            backup_exists ? std::optional(previous_backup) : std::nullopt)) {
        continue;
      }
      result.backups.push_back(DisplayPath(backup));
    }
    commitment.Stage(entry.path, entry.contents, exists ? std::optional(old) : std::nullopt);
  }
  if (commitment.failed()) {
    result.backups.clear();
    return result;  // The temporary files go with the commitment.
  }
  commitment.ReplaceAll();
  return result;
}
