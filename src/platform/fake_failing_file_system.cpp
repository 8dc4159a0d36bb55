/*
 * Wraps a real FileSystem so that a test can make chosen calls fail, or run code just before them.
 * Each counted primitive first goes through Fails, which adds one to its count in calls, runs the
 * actions registered for that count and says whether a fault was registered for it. A failing call
 * returns an Input/output error without reaching the real file system; Close is the exception and
 * reaches it first. Stat, ReadLink and StatOpen pass through, but their owner may be rewritten so
 * that one test user can play another. GivesEntriesAway, Unlock, TestLock and HoldSignals are not
 * counted.
 */
#include "platform/fake_failing_file_system.h"

#include <cerrno>
#include <cstring>

namespace {

// Every injected fault looks the same: kind kOther, with the system's message for EIO.
FsError Injected() { return FsError(FsError::Kind::kOther, std::strerror(EIO)); }

}  // namespace

// The count goes up before anything else, so a failed call still counts and the first call is
// number 1. The actions for this count run in the order they were registered, and they run before
// the fault check, so an action and a fault may share one call. Example: after FailAt("Rename",
// 2), the first Rename passes, the second fails and the third passes.
bool FailingFileSystem::Fails(const std::string& primitive) {
  const int nth = ++calls[primitive];
  for (auto& [at, action] : actions_) {
    if (at.first == primitive && at.second == nth) action();
  }
  for (const auto& [failing, at] : faults_) {
    if (failing == primitive && at == nth) return true;
  }
  return false;
}

FsError FailingFileSystem::CurrentDirPath(size_t max_length, std::string* path) {
  if (Fails("CurrentDirPath")) {
    return Injected();
  }
  return real_->CurrentDirPath(max_length, path);
}

// A failed open stores kNoHandle, as every opening primitive here does, so the caller is never
// left with an earlier value in the output.
FsError FailingFileSystem::OpenCurrentDir(FsHandle* dir) {
  if (Fails("OpenCurrentDir")) {
    *dir = kNoHandle;
    return Injected();
  }
  FsError error = real_->OpenCurrentDir(dir);
  // Remembered so that StatOpen can report current_dir_owner for this handle; only the latest
  // successful open counts.
  if (error.ok()) current_dir_ = *dir;
  return error;
}

FsError FailingFileSystem::OpenRootDir(const std::string& root, FsHandle* dir) {
  if (Fails("OpenRootDir")) {
    *dir = kNoHandle;
    return Injected();
  }
  return real_->OpenRootDir(root, dir);
}

FsError FailingFileSystem::ReadLink(FsHandle dir, const std::string& name, std::string* target,
                                    EntryStat* link) {
  if (Fails("ReadLink")) {
    return Injected();
  }
  FsError error = real_->ReadLink(dir, name, target, link);
  // The override matches the name exactly as it was passed, not a full path, and applies only on
  // success. A link named in owners then reads as belonging to that user and not to the one
  // running.
  if (auto owner = owners.find(name); error.ok() && owner != owners.end()) {
    link->owner = owner->second;
    link->mine = false;
  }
  return error;
}

FsError FailingFileSystem::CheckMayWriteIn(FsHandle dir) {
  if (Fails("CheckMayWriteIn")) {
    return Injected();
  }
  return real_->CheckMayWriteIn(dir);
}

FsError FailingFileSystem::OpenDir(FsHandle parent, const std::string& name, FsHandle* dir) {
  if (Fails("OpenDir")) {
    *dir = kNoHandle;
    return Injected();
  }
  return real_->OpenDir(parent, name, dir);
}

FsError FailingFileSystem::PassDir(FsHandle parent, const std::string& name, FsHandle* dir) {
  if (Fails("PassDir")) {
    *dir = kNoHandle;
    return Injected();
  }
  return real_->PassDir(parent, name, dir);
}

FsError FailingFileSystem::MakeDir(FsHandle parent, const std::string& name) {
  if (Fails("MakeDir")) {
    return Injected();
  }
  return real_->MakeDir(parent, name);
}

FsError FailingFileSystem::Stat(FsHandle dir, const std::string& name, bool follow,
                                EntryStat* stat) {
  if (Fails("Stat")) {
    return Injected();
  }
  FsError error = real_->Stat(dir, name, follow, stat);
  // Same rule as ReadLink: the override goes by the name as passed, so every Stat of that name
  // reports the other owner.
  if (auto owner = owners.find(name); error.ok() && owner != owners.end()) {
    stat->owner = owner->second;
    stat->mine = false;
  }
  return error;
}

FsError FailingFileSystem::StatOpen(FsHandle handle, EntryStat* stat) {
  if (Fails("StatOpen")) {
    return Injected();
  }
  FsError error = real_->StatOpen(handle, stat);
  // Only the handle from the latest successful OpenCurrentDir is rewritten; any other handle
  // reports what the real file system says.
  if (error.ok() && handle == current_dir_ && current_dir_owner) {
    stat->owner = *current_dir_owner;
    stat->mine = false;
  }
  return error;
}

FsError FailingFileSystem::CheckMayReplace(FsHandle dir, const std::string& name) {
  if (Fails("CheckMayReplace")) {
    return Injected();
  }
  return real_->CheckMayReplace(dir, name);
}

FsError FailingFileSystem::OpenFile(FsHandle dir, const std::string& name, FsHandle* file) {
  if (Fails("OpenFile")) {
    *file = kNoHandle;
    return Injected();
  }
  return real_->OpenFile(dir, name, file);
}

FsError FailingFileSystem::Read(FsHandle file, size_t max_size, std::string* contents) {
  if (Fails("Read")) {
    return Injected();
  }
  return real_->Read(file, max_size, contents);
}

FsError FailingFileSystem::MakeFile(FsHandle dir, const std::string& name, bool shared,
                                    FsHandle* file) {
  if (Fails("MakeFile")) {
    *file = kNoHandle;
    return Injected();
  }
  return real_->MakeFile(dir, name, shared, file);
}

FsError FailingFileSystem::Write(FsHandle file, std::string_view bytes) {
  if (Fails("Write")) {
    return Injected();
  }
  return real_->Write(file, bytes);
}

FsError FailingFileSystem::Flush(FsHandle handle) {
  if (Fails("Flush")) {
    return Injected();
  }
  return real_->Flush(handle);
}

std::vector<FsError> FailingFileSystem::FlushAll(const std::vector<FsHandle>& handles) {
  // Each handle counts as a call of Flush; those not failed are flushed together.
  std::vector<FsError> results(handles.size());
  // Example: with FailAt("Flush", 2) and three handles on the first flushes, the counts go 1, 2,
  // 3. The second handle gets the injected error, and the first and third go to the real FlushAll.
  // Then where ({0, 2}) puts their two results back at their own places.
  std::vector<FsHandle> flushed;
  std::vector<size_t> where;
  for (size_t i = 0; i < handles.size(); ++i) {
    if (Fails("Flush")) {
      results[i] = Injected();
    } else {
      flushed.push_back(handles[i]);
      where.push_back(i);
    }
  }
  const std::vector<FsError> real = real_->FlushAll(flushed);
  for (size_t i = 0; i < where.size(); ++i) results[where[i]] = real[i];
  return results;
}

FsError FailingFileSystem::Close(FsHandle handle) {
  // The real Close runs first and always, so the handle is gone even when a fault is injected; the
  // injected error then replaces whatever the real close returned.
  FsError closed = real_->Close(handle);
  return Fails("Close") ? Injected() : closed;
}

FsError FailingFileSystem::CopyMetadata(FsHandle from, FsHandle to) {
  if (Fails("CopyMetadata")) {
    return Injected();
  }
  return real_->CopyMetadata(from, to);
}

FsError FailingFileSystem::SetOwner(FsHandle model, FsHandle handle) {
  if (Fails("SetOwner")) {
    return Injected();
  }
  return real_->SetOwner(model, handle);
}

bool FailingFileSystem::GivesEntriesAway(FsHandle model) {
  // Not counted and never failed; when the test has set an answer, that answer wins over the real
  // one.
  return gives_entries_away ? *gives_entries_away : real_->GivesEntriesAway(model);
}

FsError FailingFileSystem::Rename(FsHandle dir, const std::string& from, const std::string& to) {
  if (Fails("Rename")) {
    return Injected();
  }
  return real_->Rename(dir, from, to);
}

FsError FailingFileSystem::Link(FsHandle dir, const std::string& from, const std::string& to) {
  if (Fails("Link")) {
    return Injected();
  }
  return real_->Link(dir, from, to);
}

FsError FailingFileSystem::Unlink(FsHandle dir, const std::string& name) {
  if (Fails("Unlink")) {
    return Injected();
  }
  return real_->Unlink(dir, name);
}

FsError FailingFileSystem::List(FsHandle dir, std::vector<std::string>* names) {
  if (Fails("List")) {
    return Injected();
  }
  return real_->List(dir, names);
}

FsError FailingFileSystem::Lock(FsHandle dir, FsHandle* lock) {
  if (Fails("Lock")) {
    *lock = kNoHandle;
    return Injected();
  }
  return real_->Lock(dir, lock);
}
