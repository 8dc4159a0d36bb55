#include "output/template_text.h"

#include <cstdio>
#include <cstdlib>

#include "output/command_file.h"
#include "output/trading_identities.h"

namespace {

const std::string_view* Find(const TemplateValues& values, std::string_view name) {
  for (const TemplateValue& value : values) {
    if (value.first == name) return &value.second;
  }
  return nullptr;
}

const TemplateValues& TradingIdentityValues() {
  static const TemplateValues values = {
      {"TEST_SERVER_AS2_ID", TEST_SERVER_AS2_ID},
      {"PARTNER_AS2_ID", PARTNER_AS2_ID},
  };
  return values;
}

}  // namespace

std::string FillTemplate(std::string_view line, const TemplateValues& values) {
  std::string text;
  size_t position = 0;
  for (;;) {
    size_t open = line.find('{', position);
    if (open == std::string_view::npos) break;
    size_t close = line.find('}', open);
    if (close == std::string_view::npos) break;
    std::string_view name = line.substr(open + 1, close - open - 1);
    const std::string_view* value = Find(values, name);
    if (value == nullptr) value = Find(TradingIdentityValues(), name);
    if (value == nullptr) {
      std::fprintf(stderr, "template names an unknown value {%.*s}\n",
                   static_cast<int>(name.size()), name.data());
      std::abort();
    }
    text.append(line.substr(position, open - position));
    text.append(*value);
    position = close + 1;
  }
  text.append(line.substr(position));
  return text;
}

TemplateValues AnswerValues(const InstallAnswers& answers) {
  return {
      {"as2Name", answers.as2Name},
      {"externalAddress", answers.externalAddress},
      {"internalAddress", answers.internalAddress},
      {"notifyAddress", answers.notifyAddress},
      {"testCertName", answers.testCertName},
      {"partnerCertName", answers.partnerCertName},
      {"commonName", answers.commonName},
      {"stateCode", answers.stateCode},
      {"city", answers.city},
      {"organization", answers.organization},
      {"TEST_SERVER_URL", answers.testServerUrl},
      {"PARTNER_URL", answers.partnerUrl},
  };
}

void WriteTemplateFile(InstallSet& set, RelativePath path, std::span<const std::string_view> lines,
                       const TemplateValues& values, bool keep_backup) {
  CommandFile file(set);
  file.Open(std::move(path), keep_backup);
  for (std::string_view line : lines) file.Write(FillTemplate(line, values) + "\n");
}
