/*
 * Runs the three certificate questions against a StringConsole of scripted lines and compares the
 * stored answers, the whole printed text and, where input ends in "unread", the unread remainder.
 * Both name questions share one row table and a table of banner, prompt and own error, so every
 * row is tried at both. The partner question is always asked after kTestCertNameForCases. The
 * subject tests cover the two-character state code cut from an untrimmed line, spaces refused in
 * city and organisation, the shared rule tables with their texts mapped to the questions' own, and
 * InputEnded when input runs out.
 */
#include "interview/certificate_questions.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/string_console.h"
#include "model/answer_rule_cases_for_test.h"

namespace {

// Built here with 63 asterisks to a line, separately from the question's own constant, so any
// change to the printed banner makes these tests fail.
const std::string kTestBanner =
    "\n\n" + std::string(63, '*') +
    "\n"
    "Identify the certificate that will be used for Tovak Testing.\n"
    "\n"
    "Enter the first part of the file name that contains\n"
    "your Public/Private keys.  This name cannot contain any spaces\n"
    "and should describe the trading pair relationship. \n"
    "\n"
    "Do not include the file extension (.cer or .prv). \n"
    "\n"
    "Example:  YourName-Tovak  ( You to TOVAK trading relationship )\n" +
    std::string(63, '*') + "\n";
const std::string kTestPrompt = "\nEnter the certificate name for use with Tovak Testing >> ";
const std::string kTestError = "\n*** Input Error - Re-Enter the Tovak certificate name ***\n";

const std::string kPartnerBanner =
    "\n\n" + std::string(82, '*') +
    "\n"
    "Identify the certificate that will be used for Rar-Arar.\n"
    "\n"
    "Enter the first part of the file name that contains your Public/Private keys.\n"
    "This name cannot contain spaces and should describe the trading pair relationship.\n"
    "\n"
    "Do not include the file extension (.cer or .prv). \n"
    "\n"
    "Example:  YourName-Rararar  ( You to Rararar trading relationship )\n" +
    std::string(82, '*') + "\n";
const std::string kPartnerPrompt = "\nEnter the certificate name for use with Rararar >> ";
const std::string kPartnerError =
    "\n*** Input Error - Rararar Certificate name cannot contain spaces ***\n";
const std::string kSameNameError =
    "\n*** Input Error - Rararar Certificate name cannot be the Tovak certificate name ***\n";

// The partner's question, after "ACME01-Test" for the test server.
void AskPartnerCertNameAfterTheTestOne(Console& console, std::string& name) {
  // kTestCertNameForCases comes from the shared case tables, which the partner's table is written
  // against; that is why this wrapper stands for the partner question in every table below.
  AskPartnerCertName(console, kTestCertNameForCases, name);
}

// Ends with two line feeds: the banner's own, then the blank line before the state prompt.
const std::string kSubjectBanner =
    "\n\n" + std::string(77, '*') +
    "\n"
    "The following questions provide additional data contained in the certificate.\n" +
    std::string(77, '*') + "\n\n";
const std::string kState = "Enter your two letter State Code >> ";
const std::string kStateError = "\n\n*** Input Error - Re-Enter the State Code ***\n\n";
const std::string kCity = "Enter your City (Spaces not allowed) >> ";
const std::string kCityError = "\n\n*** Input Error - Re-Enter the City ***\n\n";
const std::string kOrganization = "Enter your Organization (Spaces not allowed) >> ";
const std::string kOrganizationError =
    "\n\n*** Input Error - Re-Enter the Organization name ***\n\n";

// Frames a bare refusal the same way the question does, so expected outputs can be written from
// the rule's words.
std::string InputError(const std::string& refusal) {
  return "\n*** Input Error - " + refusal + " ***\n";
}

const std::string kControl = "Control characters such as TAB or ESC are not allowed";
const std::string kTags = "\"<\" and \">\" are not allowed";
const std::string kSeparators = "\";\" and \"=\" are not allowed";

// Each row is typed at both name questions; `stored` is the name expected once an answer is
// accepted.
TEST(AskCertName, RefusesWhatWouldNotNameOneFile) {
  const std::string kExtension =
      "Leave the file extension (.cer or .prv) out of the certificate name";
  static const struct {
    std::string input;
    std::string stored;
    // The refusals in order, each followed by the prompt again, never the banner; "" stands for
    // the question's own error.
    std::vector<std::string> refusals;
  } kRows[] = {
      {"ACME01-Tovak\n", "ACME01-Tovak", {}},
      {"My Cert\n  MyCert  \n", "MyCert", {""}},
      {"a b\n c d \n\tMy\tCert\t\nMyCert\n", "MyCert", {"", "", kControl}},
      {"\n   \nx\n",
       "x",
       {"No certificate name has been entered", "No certificate name has been entered"}},
      {"X.cer\nX.PRV\nX.Cer.bak\n", "X.Cer.bak", {kExtension, kExtension}},
      {"-fCpki\npki/x\n..\\x\nx\n",
       "x",
       {"A certificate name may not begin with \"-\"", "Slashes are not allowed",
        "Slashes are not allowed"}},
      {"a</command><command>x\nx\n", "x", {kTags}},
      {"x\x1B[A\nx\n", "x", {kControl}},
      {"caf\xE9\ncaf\xC3\xA9\n", "caf\xC3\xA9", {"Only valid UTF-8 text is allowed"}},
  };
  // Binds each question to its banner, prompt and space error; the references point at
  // namespace-level strings, which outlive this static array.
  static const struct {
    const char* name;
    void (*ask)(Console&, std::string&);
    const std::string& banner;
    const std::string& prompt;
    const std::string& error;
  } kQuestions[] = {
      {"test server", AskTestCertName, kTestBanner, kTestPrompt, kTestError},
      {"partner", AskPartnerCertNameAfterTheTestOne, kPartnerBanner, kPartnerPrompt, kPartnerError},
  };
  for (const auto& question : kQuestions) {
    for (const auto& row : kRows) {
      StringConsole console(row.input + "unread");
      std::string name = "old";
      question.ask(console, name);
      // The banner appears once, then each refusal adds its error and the prompt again.
      std::string output = question.banner + question.prompt;
      for (const std::string& refusal : row.refusals) {
        // An empty refusal picks the question's own error; for example, the "My Cert" row adds
        // question.error and the prompt, and the trimmed "  MyCert  " is then stored as MyCert.
        output += (refusal.empty() ? question.error : InputError(refusal)) + question.prompt;
      }
      EXPECT_EQ(row.stored, name) << question.name << ": " << row.input;
      EXPECT_EQ(output, console.output()) << question.name << ": " << row.input;
      EXPECT_EQ("unread", console.unread()) << question.name << ": " << row.input;
    }
  }
}

// The rule's table, typed at both questions, and the partner's own table at its question: a
// space gets the question's own error, the test server's name the partner question's.
TEST(AskCertName, HoldsEveryAnswerToTheRule) {
  // The partner question also runs the partner's own table, which holds the same-name refusals.
  static const struct {
    const char* name;
    void (*ask)(Console&, std::string&);
    const std::string& banner;
    const std::string& prompt;
    const std::string& error;
    std::vector<const RuleCases*> tables;
  } kQuestions[] = {
      {"test server", AskTestCertName, kTestBanner, kTestPrompt, kTestError, {&kCertNameCases}},
      {"partner",
       AskPartnerCertNameAfterTheTestOne,
       kPartnerBanner,
       kPartnerPrompt,
       kPartnerError,
       {&kCertNameCases, &kPartnerCertNameCases}},
  };
  for (const auto& question : kQuestions) {
    for (const RuleCases* table : question.tables) {
      for (const std::string& answer : table->accepted) {
        StringConsole console(answer + "\nunread");
        std::string name;
        question.ask(console, name);
        EXPECT_EQ(answer, name) << question.name;
        EXPECT_EQ(question.banner + question.prompt, console.output()) << question.name;
      }
      for (const auto& [answer, refusal] : table->refused) {
        // Answers that cannot arrive as one typed line are skipped.
        if (!ReachesTheRuleAsTyped(answer)) continue;
        std::string error = InputError(refusal);
        // A space maps to the question's own error and the same-name refusal to the partner's
        // fixed text; every other refusal keeps the framed rule text.
        if (refusal == rule_text::kSpaces) error = question.error;
        if (refusal == rule_text::kSameCertName) error = kSameNameError;
        // The "x" after each refused answer ends the question with a known name after exactly one
        // refusal.
        StringConsole console(answer + "\nx\nunread");
        std::string name;
        question.ask(console, name);
        EXPECT_EQ("x", name) << question.name << ": " << answer;
        EXPECT_EQ(question.banner + question.prompt + error + question.prompt, console.output())
            << question.name << ": " << answer;
        EXPECT_EQ("unread", console.unread()) << question.name << ": " << answer;
      }
    }
  }
}

// Letter case aside, as the agent's usual platform compares file names; the rest byte for byte.
TEST(AskCertName, ThePartnersNameIsNotTheTestServers) {
  // Two case variants of the test server's name are refused. The third line puts the two-byte
  // \xC3\xA1 in place of 'a' and is accepted, since only letter case is set aside.
  StringConsole console("acme01-tovak\nACME01-TOVAK\nACME01-Tov\xC3\xA1k\nunread");
  std::string name;
  AskPartnerCertName(console, "ACME01-Tovak", name);
  EXPECT_EQ("ACME01-Tov\xC3\xA1k", name);
  EXPECT_EQ(kPartnerBanner + kPartnerPrompt + kSameNameError + kPartnerPrompt + kSameNameError +
                kPartnerPrompt,
            console.output());
}

// The code is the first two characters of the untrimmed line: "Texas" gives "Te", "T" gives
// itself, a space or tab past the second place is dropped, and "TX\xC3\xA9" keeps only "TX".
TEST(AskCertSubject, StateCodeIsTheFirstTwoCharactersUntrimmed) {
  static const struct {
    std::string line;
    std::string code;
  } kAccepted[] = {
      {"TX", "TX"},         {"Texas", "Te"}, {"T", "T"},   {"TX ", "TX"},
      {"TX\t", "TX"},       {"tx", "tx"},    {"42", "42"}, {"T-", "T-"},
      {"TX\xC3\xA9", "TX"}, {"T\r", "T"},  // A CR before the line feed is not part of the line.
  };
  for (const auto& row : kAccepted) {
    // City and organisation answers follow so that the question completes; no error may appear
    // between the state prompt and the line feed before the city prompt.
    StringConsole console(row.line + "\nDallas\nAcme\n");
    std::string stateCode = "old", city, organization;
    AskCertSubject(console, stateCode, city, organization);
    EXPECT_EQ(row.code, stateCode) << "'" << row.line << "'";
    EXPECT_EQ(kSubjectBanner + kState + "\n" + kCity + "\n" + kOrganization, console.output())
        << "'" << row.line << "'";
  }
  // A space within the first two characters gets the question's own state error. An empty line and
  // any rule refusal get the framed rule text, including faults in the part that is cut off.
  static const struct {
    std::string line;
    std::string error;
  } kRefused[] = {
      {" TX", kStateError},
      {"T X", kStateError},
      {" ", kStateError},
      {"  ", kStateError},
      {" T", kStateError},
      {"T ", kStateError},
      {"", InputError("No state code has been entered")},
      {"\tX", InputError(kControl)},
      {"T\t ", InputError(kControl)},
      {"<X", InputError(kTags)},
      {"T;", InputError(kSeparators)},
      {"=X", InputError(kSeparators)},
      {"\xC3\xA9", InputError("Only printable ASCII characters are allowed in a state code")},
      // What is cut off is still looked at.
      {"TX\x1B[A", InputError(kControl)},
      {"Texas<", InputError(kTags)},
      {"TX\xE9", InputError("Only valid UTF-8 text is allowed")},
  };
  for (const auto& row : kRefused) {
    // A valid TX follows each refused line, so exactly one error is printed before the state is
    // accepted.
    StringConsole console(row.line + "\nTX\nDallas\nAcme\n");
    std::string stateCode, city, organization;
    AskCertSubject(console, stateCode, city, organization);
    EXPECT_EQ("TX", stateCode) << "'" << row.line << "'";
    EXPECT_EQ(kSubjectBanner + kState + row.error + kState + "\n" + kCity + "\n" + kOrganization,
              console.output())
        << "'" << row.line << "'";
  }
}

TEST(AskCertSubject, CityAndOrganizationRefuseSpaces) {
  // The city is refused once for an inner space, then accepted trimmed. The organisation is
  // refused for an inner space and for " A B ", whose space survives trimming; the tab-led line is
  // then trimmed to AcmeCorp.
  StringConsole console(
      "TX\nNew York\n  NewYork  \nAcme Corp\n A B \n\tAcmeCorp\n"
      "unread");
  std::string stateCode, city, organization;
  AskCertSubject(console, stateCode, city, organization);
  EXPECT_EQ("TX", stateCode);
  EXPECT_EQ("NewYork", city);
  EXPECT_EQ("AcmeCorp", organization);
  EXPECT_EQ(kSubjectBanner + kState + "\n" + kCity + kCityError + kCity + "\n" + kOrganization +
                kOrganizationError + kOrganization + kOrganizationError + kOrganization,
            console.output());
  EXPECT_EQ("unread", console.unread());
}

// Each refused answer is typed once at the city and once at the organisation and must draw the
// same framed error at both.
TEST(AskCertSubject, CityAndOrganizationStayOneFieldOfTheSubject) {
  static const struct {
    std::string answer;
    std::string refusal;
  } kRows[] = {
      {"", "Nothing has been entered"},
      {"Austin;CN=evil.example", kSeparators},
      {"a=b", kSeparators},
      {"a</command><command>x", kTags},
      {"Aus\ttin", kControl},
      {"Austin\x1B[D", kControl},
      {"Z\xFCrich", "Only valid UTF-8 text is allowed"},
  };
  for (const auto& row : kRows) {
    // After each refusal comes the valid UTF-8 Z\xC3\xBCrich, which is accepted, whereas the lone
    // byte \xFC in the table is refused.
    StringConsole console("TX\n" + row.answer + "\nZ\xC3\xBCrich\n" + row.answer +
                          "\nAcme,Inc.\nunread");
    std::string stateCode, city, organization;
    AskCertSubject(console, stateCode, city, organization);
    EXPECT_EQ("Z\xC3\xBCrich", city) << row.answer;
    EXPECT_EQ("Acme,Inc.", organization) << row.answer;
    EXPECT_EQ(kSubjectBanner + kState + "\n" + kCity + InputError(row.refusal) + kCity + "\n" +
                  kOrganization + InputError(row.refusal) + kOrganization,
              console.output())
        << row.answer;
    EXPECT_EQ("unread", console.unread()) << row.answer;
  }
}

// The rules' tables for the state code (the code kept and the whole answer) and for the city
// and the organisation, typed; the refusals of any answer hold for the city and the
// organisation too.
TEST(AskCertSubject, HoldsEveryAnswerToTheRules) {
  // Answers over 199 characters never reach the state rule: the line reader refuses them with this
  // text, so the TX that follows becomes the code.
  const std::string kTooLong =
      "\n*** Input Error - At most 199 characters are accepted.  Please re-enter. ***\n";
  // Both state tables are typed at the state question, and an accepted answer stores its first two
  // characters.
  for (const RuleCases* table : {&kStateCodeCases, &kStateCodeAnswerCases}) {
    for (const std::string& answer : table->accepted) {
      StringConsole console(answer + "\nTX\nDallas\nAcme\n");
      std::string stateCode, city, organization;
      AskCertSubject(console, stateCode, city, organization);
      const bool too_long = answer.size() > 199;
      EXPECT_EQ(too_long ? "TX" : answer.substr(0, 2), stateCode) << answer;
      EXPECT_EQ(kSubjectBanner + kState + (too_long ? kTooLong + kState : "") + "\n" + kCity +
                    "\n" + kOrganization,
                console.output())
          << answer;
    }
    for (const auto& [answer, refusal] : table->refused) {
      // Answers holding a line feed, CR or NUL are skipped because they cannot arrive as one typed
      // line; the three-argument string keeps the NUL in the search set.
      if (answer.find_first_of(std::string("\n\r\0", 3)) != std::string::npos) continue;
      StringConsole console(answer + "\nTX\nDallas\nAcme\n");
      std::string stateCode, city, organization;
      AskCertSubject(console, stateCode, city, organization);
      EXPECT_EQ("TX", stateCode) << answer;
      EXPECT_EQ(kSubjectBanner + kState +
                    (refusal == rule_text::kSpaces ? kStateError : InputError(refusal)) + kState +
                    "\n" + kCity + "\n" + kOrganization,
                console.output())
          << answer;
    }
  }
  // Each accepted field answer is typed for both the city and the organisation.
  for (const std::string& answer : kSubjectFieldCases.accepted) {
    StringConsole console("TX\n" + answer + "\n" + answer + "\nunread");
    std::string stateCode, city, organization;
    AskCertSubject(console, stateCode, city, organization);
    EXPECT_EQ(answer, city);
    EXPECT_EQ(answer, organization);
  }
  // The any-answer refusals are appended so that every general refusal is also checked at both
  // subject fields.
  std::vector<std::pair<std::string, std::string>> refused = kSubjectFieldCases.refused;
  refused.insert(refused.end(), kAnyAnswerCases.refused.begin(), kAnyAnswerCases.refused.end());
  for (const auto& [answer, refusal] : refused) {
    if (!ReachesTheRuleAsTyped(answer)) continue;
    // The valid Dallas and Acme after each refused answer leave one refusal per field and known
    // stored values.
    StringConsole console("TX\n" + answer + "\nDallas\n" + answer + "\nAcme\nunread");
    std::string stateCode, city, organization;
    AskCertSubject(console, stateCode, city, organization);
    EXPECT_EQ("Dallas", city) << answer;
    EXPECT_EQ("Acme", organization) << answer;
    const bool space = refusal == rule_text::kSpaces;
    EXPECT_EQ(kSubjectBanner + kState + "\n" + kCity + (space ? kCityError : InputError(refusal)) +
                  kCity + "\n" + kOrganization +
                  (space ? kOrganizationError : InputError(refusal)) + kOrganization,
              console.output())
        << answer;
    EXPECT_EQ("unread", console.unread()) << answer;
  }
}

// Each input ends before the question finishes: with nothing at all, after a refused name, or
// after a subject cut off at any of its three answers or following a refused one.
TEST(CertificateQuestions, ThrowWhenInputEndsInsideTheQuestion) {
  for (std::string input : {"", "My Cert\n"}) {
    for (auto ask : {AskTestCertName, AskPartnerCertNameAfterTheTestOne}) {
      StringConsole console(input);
      std::string name;
      EXPECT_THROW(ask(console, name), InputEnded) << input;
    }
  }
  for (std::string input :
       {"", " TX\n", "TX\n", "TX\nNew York\n", "TX\nDallas\n", "TX\nDallas\nAcme Corp\n"}) {
    StringConsole console(input);
    std::string stateCode, city, organization;
    EXPECT_THROW(AskCertSubject(console, stateCode, city, organization), InputEnded) << input;
  }
}

}  // namespace
