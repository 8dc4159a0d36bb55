#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output/install_answers.h"
#include "platform/install_set.h"

/// A named value that stands for "{name}" in a template line.
using TemplateValue = std::pair<std::string_view, std::string_view>;
using TemplateValues = std::vector<TemplateValue>;

/// Replaces each "{name}" in `line` with its value from `values`, or with the fixed trading
/// identity of that name (TEST_SERVER_AS2_ID, PARTNER_AS2_ID), in one pass over the template:
/// values are inserted byte for byte and never expanded again, whatever braces an answer holds. A
/// name with no value is a programming error and aborts.
std::string FillTemplate(std::string_view line, const TemplateValues& values);

/// The values every template may name: each answer field by its name in InstallAnswers, and
/// the receiving URLs as TEST_SERVER_URL and PARTNER_URL. The values view `answers`, which must
/// outlive them.
TemplateValues AnswerValues(const InstallAnswers& answers);

/// Adds the command file `path` to `set`: each of `lines` filled from `values`, ended by CR LF.
void WriteTemplateFile(InstallSet& set, RelativePath path, std::span<const std::string_view> lines,
                       const TemplateValues& values, bool keep_backup = false);
