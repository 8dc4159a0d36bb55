#pragma once

#include <string>
#include <string_view>

/// The unified diff from `old_text` to `new_text`, as diff -u prints it: the sides labelled
/// `old_label` and `new_label`, hunks with three lines of context, a line that lacks its line
/// feed at the end marked so. Lines are compared whole but shown without the carriage return of
/// a CR LF. Empty when the two are the same.
std::string UnifiedDiff(std::string_view old_label, std::string_view new_label,
                        std::string_view old_text, std::string_view new_text);

/// The diff of a file of the installation at `path` ("/" between components), from what is
/// installed to what a run writes: "--- PATH<TAB>installed" and "+++ PATH<TAB>new", where the
/// tab ends the name for patch as it ends it before diff's time stamp; a file not installed yet
/// is "--- /dev/null", which patch takes as a file to create.
std::string InstallFileDiff(std::string_view path, bool installed, std::string_view old_text,
                            std::string_view new_text);
