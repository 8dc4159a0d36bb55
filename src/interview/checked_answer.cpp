/*
 * Turns rule refusals into the console's error texts and runs the ask, check and repeat loop that
 * the question files share.
 */
#include "interview/checked_answer.h"

#include "console/line_input.h"

std::optional<std::string> InputError(const std::optional<std::string>& refusal) {
  if (!refusal) return std::nullopt;
  return "\n*** Input Error - " + *refusal + " ***\n";
}

// Only whether a refusal exists matters here; its words are dropped in favour of the fixed text.
std::optional<std::string> OwnError(const std::optional<std::string>& refusal,
                                    std::string_view text) {
  if (!refusal) return std::nullopt;
  return std::string(text);
}

std::string AskChecked(Console& console, std::string_view prompt, const AnswerCheck& check) {
  for (;;) {
    std::string answer = AskTrimmedLine(console, prompt);
    std::optional<std::string> error = check(answer);
    if (!error) return answer;
    console.Print(*error);
  }
}
