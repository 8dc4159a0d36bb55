/*
 * Tests reading answer files and --set options by varying one valid file, `kValid`, a line at a
 * time and comparing what comes back: the stored answers, the lines `Taken()` joins, and each
 * problem written as "LINE: key: what". The rule tables from answer_rule_cases_for_test.h are
 * replayed as values of their keys, so each key's rule is checked through the reader, with its
 * trimming, line splitting and composing. Encodings and decorations, the order in which problems
 * are reported, an empty file and empty optional values each have their own test.
 */
#include "interview/answer_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "model/answer_rule_cases_for_test.h"

namespace {

// Holds each required key once. Its lines are in the order `Taken()` returns (see the check
// below), so a key's line number is its place here: as2-name 1, external-address 2, and so on to
// organization 9.
const std::string kValid =
    "as2-name = ACME01\n"
    "external-address = 203.0.113.5:4080\n"
    "internal-address = http://agent.acme.example:4080\n"
    "notification-address = 192.168.1.20:4081\n"
    "test-server-certificate = ACME01-Tovak\n"
    "partner-certificate = ACME01-Rararar\n"
    "state-code = TX\n"
    "city = Dallas\n"
    "organization = Acme\n";

// `kValid` with the line that starts with `key` replaced by `line` (removed when empty).
std::string With(const std::string& key, const std::string& line) {
  std::string text = kValid;
  // The " =" keeps a key from matching a longer key that begins with it; the key must begin a line
  // of `kValid`.
  size_t start = text.find(key + " =");
  // Replaces from the key up to and including its line feed, so the other lines keep their numbers
  // unless `line` is empty.
  text.replace(start, text.find('\n', start) + 1 - start, line.empty() ? "" : line + "\n");
  return text;
}

TEST(ReadAnswerFile, ComposesEachAnswerAsItsQuestionDoes) {
  static const struct {
    std::string line;  // Replaces the line of the same key.
    std::string InstallAnswers::*field;
    std::string stored;
  } kRows[] = {
      {"external-address = 203.0.113.5:4080", &InstallAnswers::externalAddress,
       "203.0.113.5:4080/"},
      {"external-address = as2.acme.example:443", &InstallAnswers::externalAddress,
       "as2.acme.example:443/"},
      {"external-address = HTTP://as2.acme.example:443", &InstallAnswers::externalAddress,
       "as2.acme.example:443/"},
      {"notification-address = 192.168.1.20:4081", &InstallAnswers::notifyAddress,
       "http://192.168.1.20:4081/"},
      {"notification-address = https://alerts.acme.example:8443", &InstallAnswers::notifyAddress,
       "https://alerts.acme.example:8443/"},
      {"notification-address = ops@acme.example", &InstallAnswers::notifyAddress,
       "mailto:ops@acme.example"},
      {"state-code = Texas", &InstallAnswers::stateCode, "Te"},  // Cut to two, as asked.
      {"city =\tSan-Antonio  ", &InstallAnswers::city, "San-Antonio"},
      {"city = Zürich", &InstallAnswers::city, "Zürich"},
      {"test-server-url = https://tovak.example/as2", &InstallAnswers::testServerUrl,
       "https://tovak.example/as2"},
      {"as2-name = ACME01", &InstallAnswers::testServerUrl, "http://192.0.2.10:4080/"},
  };
  for (const auto& row : kRows) {
    // The key is the text before the first space, so each row's line needs a space right after its
    // key.
    const std::string key = row.line.substr(0, row.line.find(' '));
    AnswerFile file = ReadAnswerFile(key.starts_with("test-server-url") ? kValid + row.line + "\n"
                                                                        : With(key, row.line));
    // The message after << is only built when the assertion fails, so `problems[0]` is read only
    // when there is one.
    ASSERT_TRUE(file.problems.empty()) << row.line << ": " << file.problems[0].what;
    EXPECT_EQ(row.stored, file.answers.*row.field) << row.line;
  }
}

TEST(ReadAnswerFile, ReadsCommentsBlankLinesCrLfAndAByteOrderMark) {
  std::string crlf;
  // Doubles each line feed into CR LF, so each line reaches the reader with a CR that it must
  // drop.
  for (char c : kValid) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // A UTF-8 byte-order mark, comments, a blank and an all-blank line, a padded city line and a
  // last line without a line feed must all leave the same answers and taken lines as `kValid`.
  const std::string decorated = "\xEF\xBB\xBF# Site answers\n\n   \n  # indented comment\n" +
                                With("city", "   city   =   Dallas   ") + "\n# end";
  for (const std::string& text : {kValid, crlf, decorated}) {
    AnswerFile file = ReadAnswerFile(text);
    EXPECT_TRUE(file.problems.empty()) << text;
    EXPECT_EQ("ACME01", file.answers.as2Name);
    EXPECT_EQ("Dallas", file.answers.city);
    EXPECT_EQ(
        "as2-name = ACME01\n"
        "external-address = 203.0.113.5:4080\n"
        "internal-address = http://agent.acme.example:4080\n"
        "notification-address = 192.168.1.20:4081\n"
        "test-server-certificate = ACME01-Tovak\n"
        "partner-certificate = ACME01-Rararar\n"
        "state-code = TX\n"
        "city = Dallas\n"
        "organization = Acme\n",
        file.Taken());
  }
}

TEST(ReadAnswerFile, ReportsEveryProblemAtItsLine) {
  static const struct {
    std::string text;
    std::vector<std::string> problems;  // "LINE: key: what"
  } kRows[] = {
      {With("as2-name", "as2-name = ACME 01"), {"1: as2-name: Spaces are not allowed"}},
      {With("as2-name", "as2-name = 08925485us00"),
       {"1: as2-name: The partners' own AS2 names, TOVAKAS2TEST and 08925485US00, are not "
        "allowed in any letter case"}},
      {With("as2-name", "as2-name = " + std::string(200, 'A')),
       {"1: as2-name: Longer than 199 characters"}},
      {With("external-address", "external-address = 300.1.1.1:4080"),
       {"2: external-address: Only four numbers from 0 to 255 without leading zeros, joined by "
        "\".\", are allowed (such as 192.168.1.10)"}},
      {With("external-address", "external-address = 203.0.113.5"),
       {"2: external-address: The port is missing: end the value with \":\" and the port number"}},
      {With("external-address", "external-address = 203.0.113.5:80abc"),
       {"2: external-address: Only a port number from 1 to 65535, in digits, is allowed"}},
      {With("external-address", "external-address = https://as2.acme.example:443"),
       {"2: external-address: Only http:// may come before the host name; it is written with "
        "http:// in any case"}},
      {With("internal-address", "internal-address = as2.acme.example/x:4080"),
       {"3: internal-address: Only a host name of letters, digits, \"-\" and \".\" is allowed, "
        "without port or path: the port is asked next"}},
      {With("notification-address", "notification-address = alerts.acme.example:4081"),
       {"4: notification-address: The URL must begin with http:// or https://, followed by a "
        "host name"}},
      {With("notification-address", "notification-address = https://alerts.acme.example"),
       {"4: notification-address: The port is missing: end the value with \":\" and the port "
        "number"}},
      {With("notification-address", "notification-address = mailto:ops@acme.example"),
       {"4: notification-address: Give the e-mail address without \"mailto:\""}},
      {With("notification-address", "notification-address = ops@acme.example</command>"),
       {"4: notification-address: \"<\" and \">\" are not allowed"}},
      {With("test-server-certificate", "test-server-certificate = ACME01-Tovak.cer"),
       {"5: test-server-certificate: Leave the file extension (.cer or .prv) out of the "
        "certificate name"}},
      {With("state-code", "state-code = T;"), {"7: state-code: \";\" and \"=\" are not allowed"}},
      {With("city", "city = Austin;CN=evil"), {"8: city: \";\" and \"=\" are not allowed"}},
      {With("organization", "organization ="), {"9: organization: Nothing has been entered"}},
      {kValid + "partner-url = ftp://rar.example/",
       {"10: partner-url: Only an http:// or https:// URL is allowed"}},
      // Several at once, in line order, the missing keys last at the last line.
      {"# positional answers given by mistake\nACME01\n"
       "as2-name = A B\ncity = Dallas\nCity = Austin\ncity = Austin\n\x1b[A = 1\n",
       {"2: : Not a \"key = value\" line", "3: as2-name: Spaces are not allowed",
        "5: City: Unknown key", "6: city: Given again; first given on line 4",
        "7: ?[A: Unknown key",
        "7: external-address: Missing: add a line \"external-address = ...\"",
        "7: internal-address: Missing: add a line \"internal-address = ...\"",
        "7: notification-address: Missing: add a line \"notification-address = ...\"",
        "7: test-server-certificate: Missing: add a line \"test-server-certificate = ...\"",
        "7: partner-certificate: Missing: add a line \"partner-certificate = ...\"",
        "7: state-code: Missing: add a line \"state-code = ...\"",
        "7: organization: Missing: add a line \"organization = ...\""}},
      // What a report echoes cannot act on the terminal or hide: C1 controls, a stray byte,
      // a direction override.
      {kValid + "ci\xE2\x80\xAEty<\xC2\x9B\x9B\xC3\xA9 = x\n\xC2\x85\xF5 x\n",
       {"10: ci?ty<??\xC3\xA9: Unknown key", "11: : Not a \"key = value\" line"}},
  };
  for (const auto& row : kRows) {
    AnswerFile file = ReadAnswerFile(row.text);
    std::vector<std::string> problems;
    for (const AnswerFileProblem& problem : file.problems) {
      problems.push_back(std::to_string(problem.line) + ": " + problem.key + ": " + problem.what);
    }
    EXPECT_EQ(row.problems, problems) << row.text;
    // Once any problem is found, no line is taken, so a run prints nothing in place of the
    // questions.
    EXPECT_EQ("", file.Taken()) << row.text;
  }
}

// Each rule's table, written as the value of its keys: each accepted answer is taken, each
// refused one reported at its line with the rule's words, and an answer longer than a typed
// line may be is refused as such. Rows that a key composes otherwise (a ":" where the port is
// split off, an "@" that makes a notification address an e-mail address) are left to the other
// tables of that key.
TEST(ReadAnswerFile, HoldsEveryValueToTheRuleOfItsKey) {
  using Skip = bool (*)(const std::string&);
  const Skip none = [](const std::string&) { return false; };
  // An answer of anything but digits and dots is left to the key's other forms instead of the IP
  // table's words.
  const Skip not_ip = [](const std::string& answer) {
    return answer.empty() || answer.find_first_not_of("0123456789.") != std::string::npos;
  };
  const Skip colon = [](const std::string& answer) {
    return answer.find(':') != std::string::npos;
  };
  const Skip at = [](const std::string& answer) { return answer.find('@') != std::string::npos; };
  const Skip no_at = [](const std::string& answer) {
    return answer.find('@') == std::string::npos;
  };
  // The partner's certificate name is held against the test server's, so the name `kValid` gives
  // the test server is skipped here.
  const Skip test_name = [](const std::string& answer) {
    return answer == "ACME01-Tovak";  // kValid's test-server-certificate.
  };
  // The city rule refuses ";" and "=", so answers holding those or blanks, or empty, are left to
  // the city's own table.
  const Skip separators = [](const std::string& answer) {
    return answer.empty() || answer.find_first_of(" ;=") != std::string::npos;
  };
  // An empty URL takes the placeholder back rather than being refused.
  const Skip empty = [](const std::string& answer) { return answer.empty(); };
  // Prefix and suffix put each answer where its key reads it: IP and host-name answers get a port
  // after them, port answers a host before them. A key may appear with several tables.
  const struct {
    std::string key;
    const RuleCases& cases;
    std::string prefix, suffix;  // Around the answer in the value.
    Skip skip;
  } kKeys[] = {
      {"as2-name", kAs2NameCases, "", "", none},
      {"external-address", kIpAddressCases, "", ":4080", not_ip},
      {"internal-address", kHostNameCases, "", ":4080", colon},
      {"internal-address", kPortCases, "agent.acme.example:", "", none},
      {"notification-address", kNotifyUrlCases, "", ":4081", at},
      {"notification-address", kIpAddressCases, "", ":4081", not_ip},
      {"notification-address", kEmailCases, "", "", no_at},
      {"test-server-certificate", kCertNameCases, "", "", none},
      {"partner-certificate", kCertNameCases, "", "", test_name},
      {"partner-certificate", kPartnerCertNameCases, "", "", none},
      {"state-code", kStateCodeCases, "", "", none},
      {"state-code", kStateCodeAnswerCases, "", "", none},
      {"city", kSubjectFieldCases, "", "", none},
      {"organization", kSubjectFieldCases, "", "", none},
      {"city", kAnyAnswerCases, "", "", separators},
      {"test-server-url", kReceivingUrlCases, "", "", empty},
      {"partner-url", kReceivingUrlCases, "", "", empty},
  };
  // Mirrors the reader's limit for one answer; an accepted answer longer than this cannot be given
  // as a line.
  const std::string kTooLong = "Longer than 199 characters";
  // Copied from the note the reader adds to the taken line of an as2-name longer than 32
  // characters.
  const std::string kLongAs2Name = " (more than 32 characters: too long for Rar-Arar)";
  for (const auto& row : kKeys) {
    const bool added = row.key.ends_with("-url");
    // The line of the key: its place in kValid, or the line after it.
    const size_t line_number =
        added ? 10
              : static_cast<size_t>(std::count(
                    kValid.begin(), kValid.begin() + kValid.find(row.key + " ="), '\n')) +
                    1;
    auto read = [&](const std::string& answer, std::string* value) {
      *value = row.prefix + answer + row.suffix;
      const std::string line = row.key + " = " + *value;
      // The partner-name table was written against `kTestCertNameForCases`, so the test server's
      // certificate is set to it before the partner's name is held against it.
      if (&row.cases == &kPartnerCertNameCases) {
        std::string text = With(row.key, line);
        const std::string test = "test-server-certificate = ACME01-Tovak";
        return ReadAnswerFile(text.replace(text.find(test), test.size(),
                                           "test-server-certificate = " + kTestCertNameForCases));
      }
      return ReadAnswerFile(added ? kValid + line + "\n" : With(row.key, line));
    };
    // Reaches the key as written: one line, nothing trimmed off.
    auto as_written = [](const std::string& value) {
      // The reader splits at line breaks and trims blanks, so a value with either would reach the
      // rule altered; such refused rows are skipped.
      return value.find_first_of("\r\n") == std::string::npos &&
             (value.empty() || (value.front() != ' ' && value.front() != '\t' &&
                                value.back() != ' ' && value.back() != '\t'));
    };
    std::vector<std::pair<std::string, std::string>> refused = row.cases.refused;
    for (const std::string& answer : row.cases.accepted) {
      std::string value;
      if (row.skip(answer)) continue;
      // Moved to the refused rows, where the reader's length refusal is expected instead of the
      // rule's acceptance.
      if (answer.size() > 199) {  // Taken by the rule, but not as one line.
        refused.emplace_back(answer, kTooLong);
        continue;
      }
      AnswerFile file = read(answer, &value);
      ASSERT_TRUE(file.problems.empty())
          << row.key << " = " << value << ": " << file.problems[0].what;
      // state-code keeps only its first two characters, as "Texas" gives "Te", so its taken line
      // shows those.
      std::string taken = row.key + " = " + (row.key == "state-code" ? value.substr(0, 2) : value);
      if (row.key == "as2-name" && value.size() > 32) taken += kLongAs2Name;
      EXPECT_NE(std::string::npos, file.Taken().find(taken + "\n")) << file.Taken();
    }
    for (const auto& [answer, refusal] : refused) {
      std::string value;
      if (row.skip(answer) || !as_written(row.prefix + answer + row.suffix)) continue;
      AnswerFile file = read(answer, &value);
      const std::string expected = std::to_string(line_number) + ": " + row.key + ": " +
                                   (answer.size() > 199 ? kTooLong : refusal);
      std::vector<std::string> problems;
      for (const AnswerFileProblem& problem : file.problems) {
        problems.push_back(std::to_string(problem.line) + ": " + problem.key + ": " + problem.what);
      }
      // `kValid` gives every other required key, so the refused value must be the only problem.
      EXPECT_EQ(std::vector<std::string>{expected}, problems) << row.key << " = " << value;
    }
  }
}

TEST(ReadAnswerFile, AnEmptyFileMissesEveryRequiredKeyAtLineOne) {
  // With no lines, the last line is raised to 1, so each of the nine required keys is reported
  // missing there.
  AnswerFile file = ReadAnswerFile("");
  ASSERT_EQ(9u, file.problems.size());
  EXPECT_EQ("answers.txt:1: as2-name: Missing: add a line \"as2-name = ...\"\n",
            FormatProblem("answers.txt", file.problems[0]));
}

// An optional key given empty takes its placeholder back, and counts as given, so that a rerun
// does not keep what the installation had; a required one given empty is refused. Read in part
// (for --set), a key left out is no problem.
TEST(ReadAnswerFile, AnEmptyOptionalValueTakesThePlaceholderBack) {
  const InstallAnswers placeholders;
  const AnswerFile file = ReadAnswerFile(
      kValid + "test-server-url =\npartner-url =   \npartner-certificate-file =\n");
  ASSERT_TRUE(file.problems.empty()) << file.problems[0].what;
  EXPECT_EQ(placeholders.testServerUrl, file.answers.testServerUrl);
  EXPECT_EQ(placeholders.partnerUrl, file.answers.partnerUrl);
  EXPECT_EQ("", file.answers.partnerCertificateFile);
  // The nine keys of `kValid` and the three given empty, since an empty optional value counts as
  // given.
  EXPECT_EQ(12u, file.given.size());
  EXPECT_NE(std::string::npos, file.Taken().find("partner-url = (the placeholder)\n"));

  const std::vector<std::string> sets = {"city = Austin", "partner-url ="};
  // --set answers need not be whole: the keys not set raise no problem.
  const AnswerFile part = ReadSetAnswers(sets);
  EXPECT_TRUE(part.problems.empty());
  EXPECT_EQ((std::vector<const AnswerField*>{FindAnswerField("city"), FindAnswerField("partner-url")}),
            part.given);
  const std::vector<std::string> empty_city = {"city ="};
  // Not being whole does not excuse a required key given empty: it is still refused.
  EXPECT_EQ(1u, ReadSetAnswers(empty_city).problems.size());
}

}  // namespace
