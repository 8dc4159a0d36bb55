#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

/// A named value that stands for "{name}" in a template line.
using TemplateValue = std::pair<std::string_view, std::string_view>;
using TemplateValues = std::vector<TemplateValue>;

/// Replaces each "{name}" in `line` with its value from `values`, or with the fixed trading
/// identity of that name (TEST_SERVER_AS2_ID, ...), in one pass over the template: values are
/// inserted byte for byte and never expanded again, whatever braces an answer holds. A name with
/// no value is a programming error and aborts.
std::string FillTemplate(std::string_view line, const TemplateValues& values);

/// Writes the command file `path`: each of `lines` filled from `values`, ended by CR LF.
Status WriteTemplateFile(Platform& platform, const std::string& path,
                         std::span<const std::string_view> lines, const TemplateValues& values);
