#include "model/answer_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The quoted names of the Python tuple `name = (...)` in `source`.
std::vector<std::string> PythonTuple(const std::string& source, const std::string& name) {
  std::vector<std::string> items;
  const size_t start = source.find("\n" + name + " = (");
  if (start == std::string::npos) return items;
  const size_t end = source.find(')', start);
  for (size_t at = source.find('\'', start); at < end; at = source.find('\'', at)) {
    const size_t close = source.find('\'', at + 1);
    items.push_back(source.substr(at + 1, close - at - 1));
    at = close + 1;
  }
  return items;
}

// The Ansible collection writes answer files of its own: its keys, and which of them it sends
// empty when an inventory leaves them out, are the program's; the report's schema names them.
TEST(AnswerFields, TheCollectionKnowsTheSameKeys) {
  std::ifstream file(ZARN_SOURCE_DIR "/ansible/plugins/module_utils/zarn_setup.py");
  ASSERT_TRUE(file) << "the collection's module_utils is not there";
  std::stringstream source;
  source << file.rdbuf();
  std::vector<std::string> keys, optional;
  for (const AnswerField& field : AnswerFields()) {
    keys.emplace_back(field.key);
    if (field.optional) optional.emplace_back(field.key);
  }
  EXPECT_EQ(keys, PythonTuple(source.str(), "ANSWER_KEYS"));
  EXPECT_EQ(optional, PythonTuple(source.str(), "OPTIONAL_KEYS"));

  // And so does the report's schema, which describes the answers under their keys.
  std::ifstream schema_file(ZARN_SOURCE_DIR "/doc/zarn-setup-report.schema.json");
  ASSERT_TRUE(schema_file) << "the report's schema is not there";
  const nlohmann::json schema = nlohmann::json::parse(schema_file);
  std::vector<std::string> described;
  for (const auto& [key, value] : schema["properties"]["answers"]["properties"].items()) {
    described.push_back(key);
  }
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  std::sort(described.begin(), described.end());
  EXPECT_EQ(sorted, described);
}

// Each answer is found by its key and by its name in the templates, and an optional one taken
// empty holds its placeholder, which the files hold in their own form where it has one.
TEST(AnswerFields, AnEmptyOptionalAnswerIsItsPlaceholderInTheRecordAndTheFiles) {
  for (const AnswerField& field : AnswerFields()) {
    EXPECT_EQ(&field, FindAnswerField(field.key));
    EXPECT_EQ(&field, FindTemplateField(field.template_name));
    InstallAnswers answers;
    answers.*field.member = "x";
    const Refusal refusal = TakeAnswer(field, "", answers);
    if (!field.optional) {
      EXPECT_TRUE(refusal) << field.key;
      continue;
    }
    EXPECT_EQ(std::nullopt, refusal) << field.key;
    EXPECT_EQ(field.placeholder, answers.*field.member) << field.key;
    const std::string_view in_files = ValueInFiles(field, answers);
    EXPECT_FALSE(in_files.empty()) << field.key;
    EXPECT_EQ(answers.*field.member, StoredFromFiles(field, in_files)) << field.key;
  }
  EXPECT_EQ(FindAnswerField("as2-name"), FindTemplateField("commonName"));
  EXPECT_EQ(nullptr, FindAnswerField("as2Name"));
}

}  // namespace
