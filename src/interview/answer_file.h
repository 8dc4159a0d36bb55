#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/answer_fields.h"
#include "model/install_answers.h"

/// One thing wrong with an answer file, at a line of it (counted from 1). A missing key is
/// placed at the file's last line.
struct AnswerFileProblem {
  size_t line = 0;
  /// As written, but for controls, invisible characters and stray bytes: "?". Empty for a line
  /// that holds no key, or a file that is no text.
  std::string key;
  std::string what;
};

/// An answer file read: the answers, or every problem found.
struct AnswerFile {
  InstallAnswers answers;  // Meaningful only when `problems` is empty; installDir stays empty.
  /// For each answer of AnswerFields(), the "key = value" line, ending with a line feed, that a
  /// run prints in place of its question; empty for one not given, or not taken.
  std::vector<std::string> taken_lines = std::vector<std::string>(AnswerFields().size());
  /// The answers given, in the order of AnswerFields(): which of those that may be left out
  /// were not.
  std::vector<const AnswerField*> given;
  std::vector<AnswerFileProblem> problems;  // By line; the missing keys last.

  /// The lines taken, in the order of the questions: what a run prints in their place.
  std::string Taken() const {
    std::string text;
    for (const std::string& line : taken_lines) text += line;
    return text;
  }
  /// These answers with those of `over` in their place, where `over` gives one.
  void TakeOver(const AnswerFile& over) {
    for (const AnswerField* field : over.given) {
      const size_t i = static_cast<size_t>(field - AnswerFields().data());
      CopyAnswer(*field, over.answers, answers);
      taken_lines[i] = over.taken_lines[i];
      if (std::find(given.begin(), given.end(), field) == given.end()) given.push_back(field);
    }
  }
};

/// What an empty value of an optional key gives: back to its placeholder.
inline constexpr std::string_view kPlaceholderTaken = "(the placeholder)";

/// Reads an answer file: one "key = value" a line, blanks around key and value dropped; lines
/// that are blank or begin with "#" are skipped; lines may end with CR LF; a UTF-8 byte-order
/// mark may begin the text. UTF-16 with a byte-order mark (either order) is read as its text;
/// NUL bytes without one are refused as UTF-16 without its mark. Each value is held to the rule of
/// its question (and the receiving URLs to theirs) and composed as the interview composes it:
///   external-address, internal-address  IP address or host name, ":", port
///   notification-address                IP address ":" port, an http:// or https:// URL ":"
///                                       port, or an e-mail address
/// An optional key given empty takes its placeholder back ("test-server-url =").
/// Unknown, repeated and missing keys and refused values are all reported, not just the first.
AnswerFile ReadAnswerFile(std::string_view bytes);

/// Reads the --set options, each "KEY=VALUE" one answer as an answer-file line gives it (blanks
/// around key and value dropped), its problems at its place among them; the keys not set are no
/// problem. Nothing in a value is read as the start of another line or of a comment.
AnswerFile ReadSetAnswers(std::span<const std::string> sets);

/// "FILE:LINE: key: what\n" ("FILE:LINE: what\n" without a key), the form compilers use, so
/// editors can jump to it; FILE as ShownOnTerminal shows it.
std::string FormatProblem(std::string_view file_name, const AnswerFileProblem& problem);
