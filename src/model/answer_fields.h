#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/install_answers.h"
#include "model/trading_identities.h"

// The answers an operator gives, described once: what an answer file, --set, the value options,
// the read-back, --show-answers, --save-answers and the JSON report know of each answer comes
// from the one table that AnswerFields() returns.

/// Why a value is refused, in the words of its answer rule; nothing when it is taken.
using Refusal = std::optional<std::string>;

/// One answer.
struct AnswerField {
  /// Its key in an answer file and in --set; the name of its option too, for those that have
  /// one ("--test-server-url").
  std::string_view key = {};
  /// Its name in the file templates ("as2Name").
  std::string_view template_name = {};
  std::string InstallAnswers::*member = nullptr;
  /// Whether it may be left out, or given empty: the placeholder stands in its place.
  bool optional = false;
  /// What InstallAnswers holds while an optional answer is not given.
  std::string_view placeholder = {};
  /// What the files hold in its place while it is not given, where that is not `placeholder`.
  std::string_view placeholder_in_files = {};
  /// What an optional answer is, in the operator's words, for what is said of its placeholder.
  std::string_view what = {};
  /// Whether the value given is cut, so that what is kept differs from it (the state code).
  bool cut = false;
  /// Takes a value as an answer file gives it (its blanks trimmed): why it is refused, or its
  /// stored form in `stored`. `taken` holds the answers of the fields before this one.
  Refusal (*take)(std::string_view value, const InstallAnswers& taken,
                  std::string* stored) = nullptr;
  /// Why a value read from the files could not have been written there for this answer.
  Refusal (*refuse_stored)(std::string_view stored) = nullptr;
  /// A stored value as an answer file gives it: what `take` takes back to the same value.
  std::string (*give)(std::string_view stored) = nullptr;
};

/// Every answer, in the order of the questions; the optional ones last.
std::span<const AnswerField> AnswerFields();

/// The answer of `key`, or nullptr.
const AnswerField* FindAnswerField(std::string_view key);

/// The answer the templates name `template_name`; the common name is the AS2 name there.
const AnswerField* FindTemplateField(std::string_view template_name);

/// Holds a value given for `field` to its rule and, when it is taken, stores it in `answers`.
/// An empty value of an optional answer takes it back to its placeholder.
Refusal TakeAnswer(const AnswerField& field, std::string_view value, InstallAnswers& answers);

/// The answer of `field` in `answers`, as the files hold it.
std::string_view ValueInFiles(const AnswerField& field, const InstallAnswers& answers);

/// A value read from the files of `field`, as InstallAnswers holds it.
std::string StoredFromFiles(const AnswerField& field, std::string_view in_files);

/// Copies the answer of `field` from `from` to `to`, as stored.
void CopyAnswer(const AnswerField& field, const InstallAnswers& from, InstallAnswers& to);

/// The answers as an answer file gives them: key and value, in the order of the fields, an
/// optional answer at its placeholder and an empty one (one that could not be read back) left
/// out. ReadAnswerFile takes them back to the same answers.
std::vector<std::pair<std::string_view, std::string>> AnswerFileLines(
    const InstallAnswers& answers);

/// AnswerFileLines as the text of an answer file, one "key = value" a line: what --show-answers
/// and --save-answers write.
std::string AnswerFileText(const InstallAnswers& answers);

/// Holds a piece that the interview asks as one line to that line's length, then to `rule`.
Refusal RefuseLine(std::string_view piece, Refusal (*rule)(std::string_view));
