#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"

// What both Windows platform classes share: text is UTF-8 inside the program and UTF-16 at the
// system calls.

/// UTF-16 for a system call. Bytes that are not UTF-8 become U+FFFD.
std::wstring Widen(std::string_view utf8);
/// UTF-8 from a system call's UTF-16.
std::string Narrow(std::wstring_view utf16);

/// `context` with the system's message for the GetLastError code `code`.
Status WindowsError(std::string context, unsigned long code);

/// The current directory, absolute, in UTF-8 (`_getcwd` with a buffer of `max_length` + 1
/// bytes). Longer than `max_length` bytes is a failure, reported as "_getcwd error" with the
/// reason _getcwd gives; `dir` is then empty.
Status CurrentDirectory(std::string* dir, size_t max_length);
