/*
 * Finds the example answers file installed beside the running executable, at examples\answers.txt
 * in the .exe's directory. Returns its path in narrow form only when it is a regular file.
 */
#include <windows.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/example_answers.h"
#include "platform/windows_system.h"

std::optional<std::string> InstalledExampleAnswers() {
  namespace fs = std::filesystem;
  // The path of the .exe, in a buffer grown until it fits.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    // A length equal to the buffer size means the path was cut short, so the buffer is doubled and
    // the call repeated.
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  const fs::path program(std::wstring(buffer.begin(), buffer.end()));
  const fs::path example = program.parent_path() / L"examples" / L"answers.txt";
  std::error_code error;
  // The error_code overload makes a missing or unreadable path give nullopt rather than throw.
  if (!fs::is_regular_file(example, error)) return std::nullopt;
  return Narrow(example.wstring());
}
