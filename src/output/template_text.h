#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/answer_fields.h"
#include "model/install_answers.h"
#include "platform/install_set.h"

/// A named value that stands for "{name}" in a template line.
using TemplateValue = std::pair<std::string_view, std::string_view>;
using TemplateValues = std::vector<TemplateValue>;

/// Replaces each "{name}" in `line` with its value from `values`, or with the fixed trading
/// identity of that name (TEST_SERVER_AS2_ID, PARTNER_AS2_ID), in one pass over the template:
/// values are inserted byte for byte and never expanded again, whatever braces an answer holds. A
/// name with no value is a programming error and aborts.
std::string FillTemplate(std::string_view line, const TemplateValues& values);

/// The values every template may name: each answer by its name in the templates, as the files
/// hold it (AnswerFields), and commonName. The values view `answers`, which must outlive them.
TemplateValues AnswerValues(const InstallAnswers& answers);

/// Adds the command file `path` to `set`: each of `lines` filled from `values`, ended by CR LF.
void WriteTemplateFile(InstallSet& set, RelativePath path, std::span<const std::string_view> lines,
                       const TemplateValues& values, bool keep_backup = false);

/// A value that a line read back gave for one placeholder of its template line.
struct MatchedValue {
  std::string_view name;  // As the template names it: "as2Name".
  std::string value;
  size_t line = 0;  // In the file, from 1.
};

/// Reads `line` back through the template line `pattern`, the reverse of FillTemplate: the
/// fixed trading identities must stand as they are, and each other placeholder takes the bytes
/// up to the first place where the literal text after it follows (to the end of the line for a
/// last one). No answer holds the literal text that follows it in any template (a space, a ";",
/// a "<"): the answer rules refuse those bytes, so a line rendered from accepted answers always
/// reads back to them. Returns false, with `values` unchanged, when the line does not fit.
bool MatchTemplate(std::string_view pattern, std::string_view line, size_t line_number,
                   std::vector<MatchedValue>& values);

/// One command file of the installation, described once: rendered from the answers, and read
/// back into them through the same lines.
struct FileTemplate {
  RelativePath path;
  std::vector<std::string_view> lines;

  /// The file's bytes, as WriteTemplateFile stores them.
  std::string Render(const TemplateValues& values) const;
  void Write(InstallSet& set, const TemplateValues& values, bool keep_backup = false) const {
    WriteTemplateFile(set, path, lines, values, keep_backup);
  }

  /// Reads a file's bytes back: each template line, in order, is looked for from where the last
  /// one was found on; lines between (a comment of the operator's, say) are passed over, and a
  /// template line found nowhere gives no values. What does not fit shows in that Render of the
  /// values read differs from the bytes.
  std::vector<MatchedValue> Match(std::string_view contents) const;
};
