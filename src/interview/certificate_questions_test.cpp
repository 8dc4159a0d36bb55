#include "interview/certificate_questions.h"

#include <gtest/gtest.h>

#include "console/string_console.h"

namespace {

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

TEST(AskCertName, RefusesOnlySpaces) {
  static const struct {
    std::string input;
    std::string stored;
    int refusals;  // Each gives the error and the prompt again, never the banner.
  } kRows[] = {
      {"ACME01-Tovak\n", "ACME01-Tovak", 0},
      {"My Cert\n  MyCert  \n", "MyCert", 1},
      {"\n", "", 0},
      {"   \n", "", 0},
      {"a b\n c d \n\tMy\tCert\t\n", "My\tCert", 2},
  };
  static const struct {
    const char* name;
    void (*ask)(Console&, std::string&);
    const std::string& banner;
    const std::string& prompt;
    const std::string& error;
  } kQuestions[] = {
      {"test server", AskTestCertName, kTestBanner, kTestPrompt, kTestError},
      {"partner", AskPartnerCertName, kPartnerBanner, kPartnerPrompt, kPartnerError},
  };
  for (const auto& question : kQuestions) {
    for (const auto& row : kRows) {
      StringConsole console(row.input + "unread");
      std::string name = "old";
      question.ask(console, name);
      std::string output = question.banner + question.prompt;
      for (int i = 0; i < row.refusals; ++i) output += question.error + question.prompt;
      EXPECT_EQ(row.stored, name) << question.name << ": " << row.input;
      EXPECT_EQ(output, console.output()) << question.name << ": " << row.input;
      EXPECT_EQ("unread", console.unread()) << question.name << ": " << row.input;
    }
  }
}

TEST(AskCertSubject, StateCodeIsTheFirstTwoCharactersUntrimmed) {
  static const struct {
    std::string line;
    std::string code;
  } kAccepted[] =
      {
          {"TX", "TX"},   {"Texas", "Te"}, {"T", "T"},      {"", ""},
          {"\tX", "\tX"}, {"TX ", "TX"},   {"T\t ", "T\t"}, {"tx", "tx"},
          {"42", "42"},   {"T\r", "T"},  // A CR before the line feed is not part of the line.
      };
  for (const auto& row : kAccepted) {
    StringConsole console(row.line + "\nDallas\nAcme\n");
    std::string stateCode = "old", city, organization;
    AskCertSubject(console, stateCode, city, organization);
    EXPECT_EQ(row.code, stateCode) << "'" << row.line << "'";
    EXPECT_EQ(kSubjectBanner + kState + "\n" + kCity + "\n" + kOrganization, console.output())
        << "'" << row.line << "'";
  }
  for (std::string refused : {" TX", "T X", " ", "  ", " T", "T "}) {
    StringConsole console(refused + "\nTX\nDallas\nAcme\n");
    std::string stateCode, city, organization;
    AskCertSubject(console, stateCode, city, organization);
    EXPECT_EQ("TX", stateCode) << "'" << refused << "'";
    EXPECT_EQ(kSubjectBanner + kState + kStateError + kState + "\n" + kCity + "\n" + kOrganization,
              console.output())
        << "'" << refused << "'";
  }
}

TEST(AskCertSubject, CityAndOrganizationRefuseSpaces) {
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

  StringConsole empty("TX\n\n\n");
  AskCertSubject(empty, stateCode, city, organization);
  EXPECT_EQ("", city);
  EXPECT_EQ("", organization);
}

TEST(CertificateQuestions, ThrowWhenInputEndsInsideTheQuestion) {
  for (std::string input : {"", "My Cert\n"}) {
    for (auto ask : {AskTestCertName, AskPartnerCertName}) {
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
