/*
 * Fills template lines with answer values and reads filled lines back into values, both using the
 * "{name}" syntax and the fixed trading identities. FillTemplate inserts values in one pass over a
 * line; WriteTemplateFile and FileTemplate::Render send the filled lines through a CommandFile.
 * MatchTemplate reverses one line, and FileTemplate::Match splits a file into lines and matches
 * the template lines against them in order.
 */
#include "output/template_text.h"

#include <cstdio>
#include <cstdlib>

#include "model/answer_fields.h"
#include "model/trading_identities.h"
#include "output/command_file.h"

namespace {

// A linear search where the first pair of that name wins; null when none has it.
const std::string_view* Find(const TemplateValues& values, std::string_view name) {
  for (const TemplateValue& value : values) {
    if (value.first == name) return &value.second;
  }
  return nullptr;
}

const TemplateValues& TradingIdentityValues() {
  static const TemplateValues values = {
      {"TEST_SERVER_AS2_ID", TEST_SERVER_AS2_ID},
      {"PARTNER_AS2_ID", PARTNER_AS2_ID},
  };
  return values;
}

}  // namespace

// Searching goes on from the template after each placeholder, never over what was inserted: "a
// {name} b {name}" with X gives "a X b X".
std::string FillTemplate(std::string_view line, const TemplateValues& values) {
  std::string text;
  size_t position = 0;
  for (;;) {
    size_t open = line.find('{', position);
    if (open == std::string_view::npos) break;
    size_t close = line.find('}', open);
    // A "{" with no "}" after it ends the scan, and the rest of the line is copied as it stands.
    if (close == std::string_view::npos) break;
    std::string_view name = line.substr(open + 1, close - open - 1);
    const std::string_view* value = Find(values, name);
    // The caller's values are looked at first, so a name of theirs hides a fixed trading identity
    // of the same name.
    if (value == nullptr) value = Find(TradingIdentityValues(), name);
    if (value == nullptr) {
      std::fprintf(stderr, "template names an unknown value {%.*s}\n",
                   static_cast<int>(name.size()), name.data());
      std::abort();
    }
    text.append(line.substr(position, open - position));
    text.append(*value);
    position = close + 1;
  }
  text.append(line.substr(position));
  return text;
}

TemplateValues AnswerValues(const InstallAnswers& answers) {
  TemplateValues values = {{"commonName", answers.commonName}};
  for (const AnswerField& field : AnswerFields()) {
    values.emplace_back(field.template_name, ValueInFiles(field, answers));
  }
  return values;
}

// The "\n" added here comes out as CR LF in the stored file, as the Render test shows.
void WriteTemplateFile(InstallSet& set, RelativePath path, std::span<const std::string_view> lines,
                       const TemplateValues& values, bool keep_backup) {
  CommandFile file(set);
  file.Open(std::move(path), keep_backup);
  for (std::string_view line : lines) file.Write(FillTemplate(line, values) + "\n");
}

// The set holds only this file, so its first entry is the one written.
std::string FileTemplate::Render(const TemplateValues& values) const {
  InstallSet set;
  WriteTemplateFile(set, path, lines, values);
  return set.entries.front().contents;
}

bool MatchTemplate(std::string_view pattern, std::string_view line, size_t line_number,
                   std::vector<MatchedValue>& values) {
  std::vector<MatchedValue> found;
  size_t at = 0;        // In `line`.
  size_t position = 0;  // In `pattern`.
  while (position <= pattern.size()) {
    size_t open = pattern.find('{', position);
    size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
    // With no placeholder left, the rest of the pattern is one last literal.
    if (close == std::string_view::npos) open = close = pattern.size();
    // The literal text before the placeholder must stand here.
    const std::string_view literal = pattern.substr(position, open - position);
    // substr stops at the end of the line, so a line that is too short fails this comparison.
    if (line.substr(at, literal.size()) != literal) return false;
    at += literal.size();
    if (open == pattern.size()) break;

    const std::string_view name = pattern.substr(open + 1, close - open - 1);
    position = close + 1;
    // Fixed identities are checked before any value could be read for them: "TOVAKAS2TES" fails.
    if (const std::string_view* fixed = Find(TradingIdentityValues(), name)) {
      if (line.substr(at, fixed->size()) != *fixed) return false;
      at += fixed->size();
      continue;
    }
    // The value ends where the literal text after it (up to the next placeholder) begins.
    size_t next = pattern.find('{', position);
    if (next == std::string_view::npos) next = pattern.size();
    const std::string_view after = pattern.substr(position, next - position);
    size_t end = line.size();
    if (!after.empty()) {
      // The first occurrence ends the value: for "a.cer.b.cer</command>" the text after is
      // ".cer</command>", which gives "a.cer.b".
      end = line.find(after, at);
      if (end == std::string_view::npos) return false;
    } else if (next != pattern.size()) {
      std::abort();  // Two placeholders side by side could not be told apart.
    }
    found.push_back({name, std::string(line.substr(at, end - at)), line_number});
    at = end;
  }
  // Trailing bytes, a space after "</command>" say, mean the line does not fit.
  if (at != line.size()) return false;
  values.insert(values.end(), found.begin(), found.end());
  return true;
}

std::vector<MatchedValue> FileTemplate::Match(std::string_view contents) const {
  std::vector<std::string_view> file_lines;
  while (!contents.empty()) {
    size_t end = contents.find('\n');
    std::string_view line = contents.substr(0, end);
    contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);
    // One trailing CR is dropped, so CR LF and LF files split alike; a last line without "\n" is
    // still taken.
    if (line.ends_with('\r')) line.remove_suffix(1);
    file_lines.push_back(line);
  }
  std::vector<MatchedValue> values;
  size_t next = 0;  // The first file line not yet taken.
  for (std::string_view pattern : lines) {
    // The first fitting line from `next` on is taken; a template line found nowhere leaves `next`
    // where it was.
    for (size_t i = next; i < file_lines.size(); ++i) {
      if (MatchTemplate(pattern, file_lines[i], i + 1, values)) {
        next = i + 1;
        break;
      }
    }
  }
  return values;
}
