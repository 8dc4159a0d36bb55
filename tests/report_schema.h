#pragma once

#include <gtest/gtest.h>

#include <string>

// The JSON report held against its published schema, doc/zarn-setup-report.schema.json, by a
// validator of its own (Python's jsonschema, Debian's python3-jsonschema), not by this project.

/// Whether the validator can be run here.
bool HaveSchemaValidator();

/// What in `report` (standard output of a --json run) the schema does not allow, one line
/// each ("PATH: what"); empty when it conforms.
std::string SchemaViolations(const std::string& report);

/// Skips the test when the validator is not installed.
#define SKIP_WITHOUT_SCHEMA_VALIDATOR()                                                    \
  if (!HaveSchemaValidator())                                                              \
  GTEST_SKIP() << "python3-jsonschema is not installed; every report is held against the " \
                  "schema with it"
