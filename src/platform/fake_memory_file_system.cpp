/*
 * Keeps a whole file tree in memory for tests. nodes_ maps inode numbers to nodes, each of them a
 * directory with named entries, a file with contents, a link with its target, or some other entry,
 * and Find walks each path from the root. A handle names an opened inode together with the path it
 * was reached by. Each primitive that takes an entry name joins that path with the name, checks
 * failures_ for an errno set by the test, and then acts on the tree. The Put methods and Remove
 * shape the tree for a test; Files, Dirs, operations and locks let it inspect the result.
 */
#include "platform/fake_memory_file_system.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

// Maps an errno to the kind that callers branch on: EEXIST, ENOENT and EPERM get kinds of their
// own and any other number is kOther. The message is the system's text for that number.
FsError Error(int error_number) {
  FsError::Kind kind = FsError::Kind::kOther;
  if (error_number == EEXIST) kind = FsError::Kind::kExists;
  if (error_number == ENOENT) kind = FsError::Kind::kMissing;
  if (error_number == EPERM) kind = FsError::Kind::kNotPermitted;
  return FsError(kind, std::strerror(error_number));
}

}  // namespace

// A new tree starts with one empty directory node, made before any path is put.
MemoryFileSystem::MemoryFileSystem() { NewNode(EntryStat::Type::kDirectory); }

// Numbers come from a counter that only goes up, so a new node never reuses an earlier number, and
// comparing numbers (as Rename does) tells two nodes apart.
uint64_t MemoryFileSystem::NewNode(EntryStat::Type type) {
  const uint64_t inode = next_inode_++;
  nodes_[inode].type = type;
  Touch(inode);
  return inode;
}

FsError MemoryFileSystem::Failure(const std::string& path) const {
  auto failure = failures_.find(path);
  return failure == failures_.end() ? FsError() : Error(failure->second);
}

// The returned pointer points into handles_ and stays valid until that handle is closed. Each
// handle-taking primitive passes through here, so a handle that was never opened, or was already
// closed, stops the test at once.
MemoryFileSystem::Opened* MemoryFileSystem::Of(FsHandle handle) {
  auto opened = handles_.find(handle);
  if (opened == handles_.end()) std::abort();  // A handle never opened, or closed: a fault.
  return &opened->second;
}

// Walks the path one '/'-separated name at a time from the root. It returns 0 when a name is
// missing or a non-directory stands in the way, so 0 must never be a node number. The empty path
// gives the root itself. Links on the way are not followed. Example: "a/b" looks up a in the root,
// then b in a, and returns b's number.
uint64_t MemoryFileSystem::Find(const std::string& path) const {
  uint64_t inode = kRoot;
  size_t start = 0;
  while (!path.empty() && start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const Node& node = nodes_.at(inode);
    if (node.type != EntryStat::Type::kDirectory) return 0;
    auto entry = node.entries.find(path.substr(start, end - start));
    if (entry == node.entries.end()) return 0;
    inode = entry->second;
    start = end + 1;
  }
  return inode;
}

// Each Hold gives a new handle number, even for an inode that is already held, and records the
// path used, which later names are joined to.
FsHandle MemoryFileSystem::Hold(uint64_t inode, std::string path) {
  const FsHandle handle = next_handle_++;
  handles_[handle] = {inode, std::move(path)};
  return handle;
}

// Clears the way for a test to put something at path. Each directory part is made if it is
// missing, and a non-directory standing there is replaced by a new directory. The last name is
// then erased from its parent, which is returned. Example: "a/f" in an empty tree makes a, erases
// nothing in it and returns a's number; a path with no '/' works in the root.
uint64_t MemoryFileSystem::MakeRoom(const std::string& path) {
  uint64_t parent = kRoot;
  size_t start = 0;
  for (size_t end; (end = path.find('/', start)) != std::string::npos; start = end + 1) {
    const std::string name = path.substr(start, end - start);
    auto entry = nodes_[parent].entries.find(name);
    if (entry == nodes_[parent].entries.end() ||
        nodes_[entry->second].type != EntryStat::Type::kDirectory) {
      const uint64_t dir = NewNode(EntryStat::Type::kDirectory);
      nodes_[parent].entries[name] = dir;
      parent = dir;
    } else {
      parent = entry->second;
    }
  }
  nodes_[parent].entries.erase(path.substr(start));
  Touch(parent);
  return parent;
}

// rfind('/') + 1 is where the last name starts; with no '/', npos + 1 wraps to 0, so the whole
// path is the name.
void MemoryFileSystem::PutFile(const std::string& path, const std::string& contents) {
  const uint64_t parent = MakeRoom(path);
  const uint64_t inode = NewNode(EntryStat::Type::kFile);
  nodes_[inode].contents = contents;
  nodes_[parent].entries[path.substr(path.rfind('/') + 1)] = inode;
}

void MemoryFileSystem::PutDir(const std::string& path) {
  const uint64_t parent = MakeRoom(path);
  nodes_[parent].entries[path.substr(path.rfind('/') + 1)] = NewNode(EntryStat::Type::kDirectory);
}

// The target is kept as given; ReadLink reads it, and Stat uses it when following links.
void MemoryFileSystem::PutLink(const std::string& path, const std::string& target) {
  const uint64_t parent = MakeRoom(path);
  const uint64_t inode = NewNode(EntryStat::Type::kLink);
  nodes_[inode].target = target;
  nodes_[parent].entries[path.substr(path.rfind('/') + 1)] = inode;
}

void MemoryFileSystem::PutOther(const std::string& path) {
  const uint64_t parent = MakeRoom(path);
  nodes_[parent].entries[path.substr(path.rfind('/') + 1)] = NewNode(EntryStat::Type::kOther);
}

// Gives a test direct access to a file's contents, to read or change in place. It aborts when the
// path is missing or names something other than a plain file, so a wrong path fails at once.
std::string& MemoryFileSystem::File(const std::string& path) {
  const uint64_t inode = Find(path);
  if (inode == 0 || nodes_[inode].type != EntryStat::Type::kFile) std::abort();
  return nodes_[inode].contents;
}

bool MemoryFileSystem::Exists(const std::string& path) const { return Find(path) != 0; }

// Removing is only the last step of MakeRoom, so any directory missing on the way is made as a
// side effect.
void MemoryFileSystem::Remove(const std::string& path) { MakeRoom(path); }

// Walks depth first with an explicit stack; the map's keys keep the paths sorted whatever the walk
// order. Links and other entries are left out.
std::map<std::string, std::string> MemoryFileSystem::Files() const {
  std::map<std::string, std::string> files;
  std::vector<std::pair<std::string, uint64_t>> pending = {{"", kRoot}};
  while (!pending.empty()) {
    const auto [path, inode] = pending.back();
    pending.pop_back();
    for (const auto& [name, child] : nodes_.at(inode).entries) {
      const Node& node = nodes_.at(child);
      if (node.type == EntryStat::Type::kFile) files[Join(path, name)] = node.contents;
      if (node.type == EntryStat::Type::kDirectory) pending.emplace_back(Join(path, name), child);
    }
  }
  return files;
}

// The same walk as Files, keeping only directories; a directory is recorded and then searched in
// turn.
std::set<std::string> MemoryFileSystem::Dirs() const {
  std::set<std::string> dirs;
  std::vector<std::pair<std::string, uint64_t>> pending = {{"", kRoot}};
  while (!pending.empty()) {
    const auto [path, inode] = pending.back();
    pending.pop_back();
    for (const auto& [name, child] : nodes_.at(inode).entries) {
      if (nodes_.at(child).type != EntryStat::Type::kDirectory) continue;
      dirs.insert(Join(path, name));
      pending.emplace_back(Join(path, name), child);
    }
  }
  return dirs;
}

// Each node reports device 1 and its own number as its inode, so two names of one node compare
// equal. The size is the length of its contents, 0 for a directory. mine is always true here; the
// failing wrapper overrides it to play another owner.
EntryStat MemoryFileSystem::StatOf(uint64_t inode) const {
  const Node& node = nodes_.at(inode);
  EntryStat stat;
  stat.type = node.type;
  stat.size = node.contents.size();
  stat.device = 1;
  stat.inode = inode;
  stat.mine = true;
  stat.modified = node.modified;
  return stat;
}

// current_dir is only the text reported here; it does not change which node OpenCurrentDir opens.
FsError MemoryFileSystem::CurrentDirPath(size_t max_length, std::string* path) {
  if (current_dir.size() > max_length) return Error(ERANGE);
  *path = current_dir;
  return FsError();
}

// A test sets open_error to make this fail. Otherwise the current directory is always the root,
// held with the empty path so that names join from the top of the tree.
FsError MemoryFileSystem::OpenCurrentDir(FsHandle* dir) {
  *dir = kNoHandle;
  if (open_error != 0) return Error(open_error);
  *dir = Hold(kRoot, "");
  return FsError();
}

// Always refused with EACCES, whatever root is asked for.
FsError MemoryFileSystem::OpenRootDir(const std::string&, FsHandle* dir) {
  *dir = kNoHandle;
  return Error(EACCES);
}

// Looks at the entry itself without following it: a missing entry gives ENOENT, and anything that
// is not a link gives EINVAL.
FsError MemoryFileSystem::ReadLink(FsHandle dir, const std::string& name, std::string* target,
                                   EntryStat* link) {
  const std::string path = Join(Of(dir)->path, name);
  if (FsError failed = Failure(path); !failed.ok()) return failed;
  const uint64_t inode = Find(path);
  if (inode == 0) return Error(ENOENT);
  if (nodes_[inode].type != EntryStat::Type::kLink) return Error(EINVAL);
  *target = nodes_[inode].target;
  *link = StatOf(inode);
  return FsError();
}

// Gives the same answer for every directory: read-only is one switch for the whole tree.
FsError MemoryFileSystem::CheckMayWriteIn(FsHandle) {
  return may_only_read ? Error(EACCES) : FsError();
}

// Opens only a real directory: a link gives ELOOP and a file or other entry gives ENOTDIR.
FsError MemoryFileSystem::OpenDir(FsHandle parent, const std::string& name, FsHandle* dir) {
  *dir = kNoHandle;
  const std::string path = Join(Of(parent)->path, name);
  if (FsError failed = Failure(path); !failed.ok()) return failed;
  const uint64_t inode = Find(path);
  if (inode == 0) return Error(ENOENT);
  if (nodes_[inode].type == EntryStat::Type::kLink) return Error(ELOOP);
  if (nodes_[inode].type != EntryStat::Type::kDirectory) return Error(ENOTDIR);
  *dir = Hold(inode, path);
  return FsError();
}

// Records "mkdir <path>" in operations only when the directory is made, so a test can check which
// directories were made and in what order.
FsError MemoryFileSystem::MakeDir(FsHandle parent, const std::string& name) {
  Opened* in = Of(parent);
  const std::string path = Join(in->path, name);
  if (FsError failed = Failure(path); !failed.ok()) return failed;
  Node& dir = nodes_[in->inode];
  if (dir.entries.count(name) != 0) return Error(EEXIST);
  dir.entries[name] = NewNode(EntryStat::Type::kDirectory);
  Touch(in->inode);
  operations.push_back("mkdir " + path);
  return FsError();
}

// A missing entry, or a followed link that leads nowhere, is not an error: it gives a default
// EntryStat.
FsError MemoryFileSystem::Stat(FsHandle dir, const std::string& name, bool follow,
                               EntryStat* stat) {
  const std::string path = Join(Of(dir)->path, name);
  if (FsError failed = Failure(path); !failed.ok()) return failed;
  uint64_t inode = Find(path);
  // A link leads to an entry of the tree: "/..." from the root, else from its directory.
  for (int hops = 0; follow && inode != 0 && nodes_[inode].type == EntryStat::Type::kLink; ++hops) {
    // Example: a chain of 40 links that ends in a directory still resolves, while a 41st link
    // gives ELOOP, so a loop of links always ends here.
    if (hops == 40) return Error(ELOOP);
    const std::string& target = nodes_[inode].target;
    inode = target.starts_with("/") ? Find(target.substr(1)) : Find(Join(Of(dir)->path, target));
  }
  *stat = inode == 0 ? EntryStat() : StatOf(inode);
  return FsError();
}

FsError MemoryFileSystem::StatOpen(FsHandle handle, EntryStat* stat) {
  *stat = StatOf(Of(handle)->inode);
  return FsError();
}

FsError MemoryFileSystem::CheckMayReplace(FsHandle dir, const std::string& name) {
  return Failure(Join(Of(dir)->path, name));
}

// Opens any entry except a link, directories included; Read on a directory's handle then answers
// EISDIR.
FsError MemoryFileSystem::OpenFile(FsHandle dir, const std::string& name, FsHandle* file) {
  *file = kNoHandle;
  const std::string path = Join(Of(dir)->path, name);
  if (FsError failed = Failure(path); !failed.ok()) return failed;
  const uint64_t inode = Find(path);
  if (inode == 0) return Error(ENOENT);
  if (nodes_[inode].type == EntryStat::Type::kLink) return Error(ELOOP);
  *file = Hold(inode, path);
  return FsError();
}

// Reads from the start, at most max_size bytes. No position is kept, so each Read sees the same
// beginning.
FsError MemoryFileSystem::Read(FsHandle file, size_t max_size, std::string* contents) {
  const Node& node = nodes_[Of(file)->inode];
  if (node.type == EntryStat::Type::kDirectory) return Error(EISDIR);
  *contents = node.contents.substr(0, max_size);
  return FsError();
}

// The shared flag is ignored. The new file starts empty, and a name already in use gives EEXIST.
FsError MemoryFileSystem::MakeFile(FsHandle dir, const std::string& name, bool, FsHandle* file) {
  *file = kNoHandle;
  Opened* in = Of(dir);
  const std::string path = Join(in->path, name);
  if (FsError failed = Failure(path); !failed.ok()) return failed;
  if (nodes_[in->inode].entries.count(name) != 0) return Error(EEXIST);
  const uint64_t inode = NewNode(EntryStat::Type::kFile);
  nodes_[in->inode].entries[name] = inode;
  Touch(in->inode);
  *file = Hold(inode, path);
  return FsError();
}

// Appends, so successive writes build up the contents in order.
FsError MemoryFileSystem::Write(FsHandle file, std::string_view bytes) {
  nodes_[Of(file)->inode].contents.append(bytes);
  return FsError();
}

// Only checks that the handle is open; nothing here is buffered.
FsError MemoryFileSystem::Flush(FsHandle handle) {
  Of(handle);
  return FsError();
}

std::vector<FsError> MemoryFileSystem::FlushAll(const std::vector<FsHandle>& handles) {
  std::vector<FsError> results;
  for (FsHandle handle : handles) results.push_back(Flush(handle));
  return results;
}

// A second Close of the same handle aborts in Of.
FsError MemoryFileSystem::Close(FsHandle handle) {
  Of(handle);
  handles_.erase(handle);
  return FsError();
}

// Metadata and owners are not modelled here: both calls always succeed.
FsError MemoryFileSystem::CopyMetadata(FsHandle, FsHandle) { return FsError(); }

FsError MemoryFileSystem::SetOwner(FsHandle, FsHandle) { return FsError(); }

// The test's failure is looked up under the target's path. The rename stays within one directory,
// and an existing target is replaced by the source's node. Only a rename from a name that starts
// with '.' is logged, as "write <target path>".
FsError MemoryFileSystem::Rename(FsHandle dir, const std::string& from, const std::string& to) {
  Opened* in = Of(dir);
  const std::string path = Join(in->path, to);
  if (FsError failed = Failure(path); !failed.ok()) return failed;
  Node& node = nodes_[in->inode];
  auto source = node.entries.find(from);
  if (source == node.entries.end()) return Error(ENOENT);
  auto target = node.entries.find(to);
  // Two names of one file: nothing happens, as on POSIX.
  if (target != node.entries.end() && target->second == source->second) return FsError();
  node.entries[to] = source->second;
  node.entries.erase(from);
  Touch(in->inode);
  if (!from.starts_with('.')) return FsError();
  operations.push_back("write " + path);
  return FsError();
}

// Gives the source's node a second name; an existing target gives EEXIST rather than being
// replaced.
FsError MemoryFileSystem::Link(FsHandle dir, const std::string& from, const std::string& to) {
  Opened* in = Of(dir);
  if (FsError failed = Failure(Join(in->path, to)); !failed.ok()) return failed;
  Node& node = nodes_[in->inode];
  auto source = node.entries.find(from);
  if (source == node.entries.end()) return Error(ENOENT);
  if (node.entries.count(to) != 0) return Error(EEXIST);
  node.entries[to] = source->second;
  Touch(in->inode);
  return FsError();
}

// A directory cannot be unlinked here; it gives EISDIR.
FsError MemoryFileSystem::Unlink(FsHandle dir, const std::string& name) {
  Opened* in = Of(dir);
  if (FsError failed = Failure(Join(in->path, name)); !failed.ok()) return failed;
  Node& node = nodes_[in->inode];
  auto entry = node.entries.find(name);
  if (entry == node.entries.end()) return Error(ENOENT);
  if (nodes_[entry->second].type == EntryStat::Type::kDirectory) return Error(EISDIR);
  node.entries.erase(entry);
  Touch(in->inode);
  return FsError();
}

// Replaces the contents of names rather than appending to them.
FsError MemoryFileSystem::List(FsHandle dir, std::vector<std::string>* names) {
  names->clear();
  for (const auto& [name, inode] : nodes_[Of(dir)->inode].entries) names->push_back(name);
  return FsError();
}

// Counts every call in locks. It then puts a fresh empty file under kLockFileName, replacing any
// entry there, and returns a handle on it held with the bare lock-file name as its path. It never
// waits and never fails.
FsError MemoryFileSystem::Lock(FsHandle dir, FsHandle* lock) {
  ++locks;
  Opened* in = Of(dir);
  Node& node = nodes_[in->inode];
  node.entries[kLockFileName] = NewNode(EntryStat::Type::kFile);
  Touch(in->inode);
  *lock = Hold(node.entries[kLockFileName], kLockFileName);
  return FsError();
}

// Erases the lock file from the directory, whatever node the name points to now, then closes the
// lock handle.
void MemoryFileSystem::Unlock(FsHandle dir, FsHandle lock) {
  Opened* in = Of(dir);
  nodes_[in->inode].entries.erase(kLockFileName);
  Touch(in->inode);
  Close(lock);
}

// Answers from lock_held, a queue a test fills. Each call takes one answer from the front, and
// when none is left the lock is free. A held answer also touches the directory.
LockState MemoryFileSystem::TestLock(FsHandle dir) {
  if (lock_held.empty()) return LockState::kFree;
  const bool held = lock_held.front();
  lock_held.pop_front();
  if (held) Touch(Of(dir)->inode);
  return held ? LockState::kHeld : LockState::kFree;
}
