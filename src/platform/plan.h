#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/install_set.h"
#include "platform/platform.h"

/// What a commit of a set would do, found without changing anything.
struct InstallPlan {
  /// One for each entry of the set, in the order of the set.
  std::vector<EntryAction> actions;
  /// For each entry: a file's bytes as they are now, empty for one to be created; nothing for a
  /// directory, or a file too large to be read whole.
  std::vector<std::optional<std::string>> old_contents;
  /// What the commit would fail on, as it would say it, and the entry it would fail at; nothing
  /// would be replaced.
  struct Failure {
    size_t entry;
    Status status;
  };
  std::vector<Failure> failures;
  /// Where the commit would keep the file it replaces, for an entry that asks for a backup:
  /// "zarnagent.cfg.bak", as DisplayPath names it.
  std::optional<std::string> backup;
};

/// Plans `set` against the installation directory that `platform` holds open, reading each file
/// and looking at each directory, following no link: what is missing would be created, a file
/// holding other bytes replaced. A link, a directory or a device where a file belongs, or a
/// file that cannot be read, is a failure, as is anything but a directory where entries of the
/// set would go. What only the commit can find out (a full disk, say) is not foreseen.
InstallPlan PlanInstallSet(Platform& platform, const InstallSet& set);

/// The plan of `set` in a directory that does not exist yet: everything would be created.
InstallPlan PlanNewInstallSet(const InstallSet& set);
