#pragma once

#include <string_view>

/// The words of the usage text that are the system's own: how its operators ask for help, end
/// their input and find the manual. Each text is whole lines, or empty where the system has none.
struct UsageWords {
  /// A further word that asks for the usage text, as this system's own tools take it; or empty.
  std::string_view help_alias;
  /// The help options as the option list shows them, padded to the column of the descriptions.
  std::string_view help_options;
  /// After "Answers are read from standard input": the keys that end the input or the run.
  std::string_view console_keys;
  /// The manual, as the answer-file option names it.
  std::string_view manual;
  /// Examples of use, then the line that points to the manual.
  std::string_view closing;
};

extern const UsageWords kUsageWords;
