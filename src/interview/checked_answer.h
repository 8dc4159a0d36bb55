#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"

/// The console text for a refusal of the answer rules: "\n*** Input Error - " + refusal +
/// " ***\n"; std::nullopt when there is no refusal.
std::optional<std::string> InputError(const std::optional<std::string>& refusal);

/// `text` when there is a refusal, for a question that keeps its own error text whatever the
/// reason; std::nullopt otherwise.
std::optional<std::string> OwnError(const std::optional<std::string>& refusal,
                                    std::string_view text);

/// What a question prints when it refuses an answer, or std::nullopt to accept it.
using AnswerCheck = std::function<std::optional<std::string>(std::string_view answer)>;

/// Prints `prompt` and reads a trimmed answer until `check` accepts it, printing what `check`
/// gives after each refusal; returns the accepted answer.
std::string AskChecked(Console& console, std::string_view prompt, const AnswerCheck& check);
