#include "flow/unified_diff.h"

#include <dtl/dtl.hpp>
#include <vector>

#include "model/answer_rules.h"

namespace {

constexpr size_t kContext = 3;

// Each line with its line feed; the last one without, when the text does not end with one.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size() - 1) + 1;
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return lines;
}

struct Op {
  char mark;  // ' ', '-' or '+'.
  std::string line;
};

// The edit script, each run of changes with its removed lines before its added ones.
std::vector<Op> EditScript(const std::vector<std::string>& old_lines,
                           const std::vector<std::string>& new_lines) {
  dtl::Diff<std::string> diff(old_lines, new_lines);
  diff.compose();
  std::vector<Op> ops;
  std::vector<Op> added;
  for (const auto& [line, info] : diff.getSes().getSequence()) {
    if (info.type == dtl::SES_ADD) {
      added.push_back({'+', line});
      continue;
    }
    if (info.type == dtl::SES_COMMON) {
      ops.insert(ops.end(), added.begin(), added.end());
      added.clear();
    }
    ops.push_back({info.type == dtl::SES_DELETE ? '-' : ' ', line});
  }
  ops.insert(ops.end(), added.begin(), added.end());
  return ops;
}

// "-start,count" as diff -u writes it: a count of one left out, an empty range starting at the
// line before it.
std::string Range(char side, size_t before, size_t count) {
  std::string range(1, side);
  range += std::to_string(count == 0 ? before : before + 1);
  if (count != 1) range += "," + std::to_string(count);
  return range;
}

void AppendLine(std::string& text, char mark, std::string_view line) {
  text += mark;
  const bool ended = line.ends_with('\n');
  if (ended) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  // The old lines are those of a file another account may have written; the files hold TABs.
  text += ShownOnTerminal(line, "\t");
  text += '\n';
  if (!ended) text += "\\ No newline at end of file\n";
}

}  // namespace

std::string UnifiedDiff(std::string_view old_label, std::string_view new_label,
                        std::string_view old_text, std::string_view new_text) {
  if (old_text == new_text) return "";
  const std::vector<Op> ops = EditScript(Lines(old_text), Lines(new_text));
  // The lines of each side before each step of the script.
  std::vector<size_t> old_before(ops.size() + 1, 0);
  std::vector<size_t> new_before(ops.size() + 1, 0);
  for (size_t i = 0; i < ops.size(); ++i) {
    old_before[i + 1] = old_before[i] + (ops[i].mark != '+' ? 1 : 0);
    new_before[i + 1] = new_before[i] + (ops[i].mark != '-' ? 1 : 0);
  }

  std::string text = "--- " + std::string(old_label) + "\n+++ " + std::string(new_label) + "\n";
  size_t next = 0;
  while (true) {
    size_t change = next;
    while (change < ops.size() && ops[change].mark == ' ') ++change;
    if (change == ops.size()) break;
    const size_t start = change - std::min(kContext, change - next);
    // Changes no more than twice the context apart share a hunk.
    size_t last = change;
    for (size_t i = change + 1; i < ops.size() && i - last <= 2 * kContext + 1; ++i) {
      if (ops[i].mark != ' ') last = i;
    }
    const size_t end = std::min(ops.size(), last + 1 + kContext);
    text += "@@ " + Range('-', old_before[start], old_before[end] - old_before[start]) + " " +
            Range('+', new_before[start], new_before[end] - new_before[start]) + " @@\n";
    for (size_t i = start; i < end; ++i) AppendLine(text, ops[i].mark, ops[i].line);
    next = end;
  }
  return text;
}

std::string InstallFileDiff(std::string_view path, bool installed, std::string_view old_text,
                            std::string_view new_text) {
  const std::string old_label = installed ? std::string(path) + "\tinstalled" : "/dev/null";
  return UnifiedDiff(old_label, std::string(path) + "\tnew", old_text, new_text);
}
