#include "interview/answer_file.h"

#include <algorithm>
#include <optional>
#include <span>

#include "console/line_input.h"
#include "model/answer_rules.h"

namespace {

constexpr std::string_view kBlanks = " \t";

constexpr std::string_view kNotKeyValue = "Not a \"key = value\" line";
constexpr std::string_view kUtf16WithoutMark =
    "saved as UTF-16 without a byte-order mark; save it as UTF-8";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr std::string_view kUnknownKey = "Unknown key";
constexpr std::string_view kLongAs2Name = " (more than 32 characters: too long for Rar-Arar)";

std::string_view Trim(std::string_view text) {
  size_t start = text.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

// Keys and lines are echoed in reports: a control character there would act on the terminal,
// an invisible one would hide what is wrong.
std::string Shown(std::string_view text) { return ShownOnTerminal(text); }

// "key = value" as the run prints it in place of the question: the value as given, but for one
// the answer's rule cuts, which shows what is kept.
std::string TakenLine(const AnswerField& field, std::string_view given,
                      const InstallAnswers& answers) {
  std::string line = std::string(field.key) + " = ";
  if (given.empty() && field.optional) return line + std::string(kPlaceholderTaken) + "\n";
  line += field.cut ? std::string(answers.*field.member) : std::string(given);
  if (field.member == &InstallAnswers::as2Name && given.size() > kPartnerNameLimit) {
    line += kLongAs2Name;
  }
  return line + "\n";
}

void AppendUtf8(char32_t code_point, std::string& text) {
  if (code_point < 0x80) {
    text += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    text += static_cast<char>(0xC0 | (code_point >> 6));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    text += static_cast<char>(0xE0 | (code_point >> 12));
    text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code_point >> 18));
    text += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// UTF-16 text, after its byte-order mark, as UTF-8. A lone surrogate or an odd last byte becomes
// a byte that is no UTF-8, which the answer rules refuse where it stands.
std::string Utf16ToUtf8(std::string_view bytes, bool big_endian) {
  constexpr char kNoUtf8 = '\xFF';
  std::string text;
  auto unit = [&](size_t i) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian ? (first << 8) | second : (second << 8) | first;
  };
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const char32_t high = unit(i);
    if (high < 0xD800 || high > 0xDFFF) {
      AppendUtf8(high, text);
      continue;
    }
    if (high <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00), text);
        i += 2;
        continue;
      }
    }
    text += kNoUtf8;
  }
  if (i < bytes.size()) text += kNoUtf8;
  return text;
}

}  // namespace

namespace {

// A value given in an answer file: its line (0: not given) and the value, blanks trimmed.
struct Given {
  size_t line = 0;
  std::string_view value;
};

// The text of an answer file as UTF-8, as Windows editors save text: UTF-16 with its mark
// (Notepad's "Unicode", PowerShell 5.1's ">"), or UTF-8 with or without one. Nothing, with the
// problem in `file`, for UTF-16 without its mark.
std::optional<std::string> Utf8Text(std::string_view bytes, AnswerFile& file) {
  std::string text;
  if (bytes.starts_with(kUtf16LeMark) || bytes.starts_with(kUtf16BeMark)) {
    text = Utf16ToUtf8(bytes.substr(2), bytes.starts_with(kUtf16BeMark));
  } else if (bytes.size() >= 2 && (bytes[0] == '\0' || bytes[1] == '\0')) {
    // UTF-16 holds a NUL byte in every ASCII character, the first one of a key or comment too;
    // a NUL further on is a control character in a line, refused there.
    file.problems.push_back({1, "", std::string(kUtf16WithoutMark)});
    return std::nullopt;
  } else {
    text = bytes;
  }
  if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
  return text;
}

// A value given for `key` at `line` into the slot of its answer (in the order of AnswerFields);
// an unknown key, or one given again, into `file`'s problems.
void Place(size_t line, std::string_view key, std::string_view value, std::vector<Given>& given,
           AnswerFile& file) {
  const AnswerField* known = FindAnswerField(key);
  if (known == nullptr) {
    file.problems.push_back({line, Shown(key), std::string(kUnknownKey)});
    return;
  }
  Given& slot = given[static_cast<size_t>(known - AnswerFields().data())];
  if (slot.line != 0) {
    file.problems.push_back(
        {line, std::string(key), "Given again; first given on line " + std::to_string(slot.line)});
    return;
  }
  slot = {line, value};
}

// Each "key = value" line of `text` into the slot of its answer (in the order of AnswerFields);
// lines that are no such line, unknown keys and keys given again into `file`'s problems. Returns
// the number of lines.
size_t SortLines(std::string_view text, std::vector<Given>& given, AnswerFile& file) {
  size_t line_number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;

    size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      // Said by its number alone: the file may be anything but an answer file, secrets and all.
      file.problems.push_back({line_number, "", std::string(kNotKeyValue)});
      continue;
    }
    Place(line_number, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), given, file);
  }
  return line_number;
}

}  // namespace

namespace {

// Holds each value placed in `given` to its rule, in the order of the questions (the partner's
// certificate name is held against the test server's, taken before it), and names each required
// answer missing when the answers must be whole.
AnswerFile TakeGiven(const std::vector<Given>& given, size_t last_line, bool whole,
                     AnswerFile file) {
  const std::span<const AnswerField> fields = AnswerFields();
  std::vector<AnswerFileProblem> missing;
  for (size_t i = 0; i < given.size(); ++i) {
    const AnswerField& field = fields[i];
    const std::string key(field.key);
    if (given[i].line == 0) {
      if (whole && !field.optional) {
        missing.push_back({last_line, key, "Missing: add a line \"" + key + " = ...\""});
      }
      continue;
    }
    file.given.push_back(&field);
    if (Refusal refusal = TakeAnswer(field, given[i].value, file.answers)) {
      file.problems.push_back({given[i].line, key, *refusal});
      continue;
    }
    file.taken_lines[i] = TakenLine(field, given[i].value, file.answers);
  }
  file.answers.commonName = file.answers.as2Name;
  // Line by line, then the missing keys.
  std::stable_sort(
      file.problems.begin(), file.problems.end(),
      [](const AnswerFileProblem& a, const AnswerFileProblem& b) { return a.line < b.line; });
  file.problems.insert(file.problems.end(), missing.begin(), missing.end());
  if (!file.problems.empty()) file.taken_lines.assign(fields.size(), "");
  return file;
}

}  // namespace

AnswerFile ReadAnswerFile(std::string_view bytes) {
  AnswerFile file;
  const std::optional<std::string> text = Utf8Text(bytes, file);
  if (!text) return file;
  std::vector<Given> given(AnswerFields().size());
  const size_t last_line = std::max<size_t>(SortLines(*text, given, file), 1);
  return TakeGiven(given, last_line, /*whole=*/true, std::move(file));
}

AnswerFile ReadSetAnswers(std::span<const std::string> sets) {
  AnswerFile file;
  std::vector<Given> given(AnswerFields().size());
  for (size_t i = 0; i < sets.size(); ++i) {
    // One answer each, whatever it holds: a line break or a "#" is part of the key or value,
    // held to its rule there, never another line of an answer file.
    const std::string_view set = sets[i];
    const size_t equals = set.find('=');
    if (equals == std::string_view::npos) {
      file.problems.push_back({i + 1, "", std::string(kNotKeyValue)});
      continue;
    }
    Place(i + 1, Trim(set.substr(0, equals)), Trim(set.substr(equals + 1)), given, file);
  }
  return TakeGiven(given, std::max<size_t>(sets.size(), 1), /*whole=*/false, std::move(file));
}

std::string FormatProblem(std::string_view file_name, const AnswerFileProblem& problem) {
  std::string text = ShownOnTerminal(file_name) + ":" + std::to_string(problem.line) + ": ";
  if (!problem.key.empty()) text += problem.key + ": ";
  return text + problem.what + "\n";
}
