#pragma once

#include <string>

#include "flow/run_report.h"

/// The report as one JSON object and a line feed, what standard output holds with --json. Every
/// key is always there: null, [] or {} when it does not apply.
std::string JsonReport(const RunReport& report);
