#pragma once

#include <string>
#include <string_view>

/// The unified diff from `old_text` to `new_text`, as diff -u prints it: both labelled `label`,
/// hunks with three lines of context, a line that lacks its line feed at the end marked so.
/// Lines are compared whole but shown without the carriage return of a CR LF. Empty when the
/// two are the same.
std::string UnifiedDiff(std::string_view label, std::string_view old_text,
                        std::string_view new_text);
