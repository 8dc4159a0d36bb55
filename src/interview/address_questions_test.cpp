/*
 * Drives both address questions through a StringConsole fed with scripted lines. Each case checks
 * three things: the stored address, everything printed after the leading blank lines, and that
 * exactly the trailing "unread" is left unread. Expected output is built from the pieces of Texts,
 * one set for each question, so each row is checked against both questions. The tests cover the
 * paths through each question, tables of refused answers with the error each must get, the shared
 * rule-case tables, and input that ends before the question finishes.
 */
#include "interview/address_questions.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/string_console.h"
#include "interview/url_loop_texts_for_test.h"
#include "model/answer_rule_cases_for_test.h"

namespace {

// What one of the two questions prints, piece by piece.
struct Texts {
  // Banner and prompt together, because AskAddressType prints both on every pass.
  std::string type;  // Banner and prompt of the type question.
  std::string type_error;
  std::string ip;
  std::string ip_error;
  std::string url;
  std::string echo_start;
  std::string port;
  std::string port_error;

  // The echo AskUrl prints for a URL, shown as typed and not trimmed.
  std::string Echo(const std::string& url_text) const {
    return echo_start + url_text + kExpectedEchoEnd;
  }
};

const std::string& kNotice = kExpectedUrlNotice;
const std::string& kNoUrl = kExpectedNoUrl;
// The refusal of any scheme other than http, as AskUrl prints it.
const std::string kScheme =
    "\n*** Input Error - Enter the host name without a scheme such as https:// ***\n";
// The host-name rule's error texts, expected verbatim from RefuseHostName and the shared input
// checks.
const std::string kHostForm =
    "\n*** Input Error - Only a host name of letters, digits, \"-\" and \".\" is allowed, without "
    "port or path: the port is asked next ***\n";
const std::string kHostEnds =
    "\n*** Input Error - A host name may not begin or end with \".\" or \"-\" ***\n";
const std::string kNoHost = "\n*** Input Error - No host name has been entered ***\n";
const std::string kIpForm =
    "\n*** Input Error - Only four numbers from 0 to 255 without leading zeros, joined by \".\", "
    "are allowed (such as 192.168.1.10) ***\n";
const std::string kControl =
    "\n*** Input Error - Control characters such as TAB or ESC are not allowed ***\n";
const std::string kTags = "\n*** Input Error - \"<\" and \">\" are not allowed ***\n";

// Must match the external banner character for character: 76 asterisks and 30 spaces before the
// second type choice.
const Texts kExternal = {
    std::string(76, '*') +
        "\n"
        "The external address is the Internet address used by your trading partners\n"
        "to send messages to you.  Firewalls can affect the address that is required.\n"
        "Make sure that you fully understand how your firewall is configured.\n"
        "\n"
        "Your external address type is (1) IP address\n" +
        std::string(30, ' ') + "(2) A DNS resolveable URL\n" + std::string(76, '*') +
        "\n"
        "\nEnter your External Address Type ( 1 or 2 ) >> ",
    "\n*** Input Error - Re-enter External Address Type ***\n",
    "\nEnter your external IP address (ie 192.168.1.10) >> ",
    "\n*** Input Error - Re-Enter your external IP address ***\n",
    "\nEnter your external URL address >> ",
    "\nThe external URL address is \"",
    "\nEnter your external port number (ie 4080) >> ",
    "\n*** Input Error - Re-Enter your external IP port ***\n",
};

// The internal banner is 57 asterisks wide.
const Texts kInternal = {
    std::string(57, '*') +
        "\n"
        "The internal address is the actual address of the machine\n"
        "running the Zarn Agent.\n"
        "\n"
        "Your internal address type is (1) IP address\n" +
        std::string(30, ' ') + "(2) A DNS resolveable URL\n" + std::string(57, '*') +
        "\n"
        "\nEnter your Internal Address Type ( 1 or 2 ) >> ",
    "\n*** Input Error - Re-enter Internal Address Type ***\n",
    "\nEnter your internal IP address (ie 192.168.1.10) >> ",
    "\n*** Input Error - Re-Enter your internal IP address ***\n",
    "\nEnter your internal URL address >> ",
    "\nThe internal URL address is \"",
    "\nEnter your internal port number (ie 4080) >> ",
    "\n*** Input Error - Re-Enter your internal IP port ***\n",
};

const std::string& kLongHost = kLongHostName;

// Every row runs through both questions, each with its own texts.
const struct {
  // The lines typed, one answer a line.
  std::string input;
  // The address expected afterwards; each row starts with "old" stored, so this also proves it was
  // replaced.
  std::string stored;
  std::string (*output)(const Texts& t);  // Everything printed after the leading "\n\n".
} kRows[] = {
    // Type question.
    {"1\n203.0.113.5\n4080\n", "203.0.113.5:4080/",
     [](const Texts& t) { return t.type + t.ip + t.port; }},
    {"3\nx\n\n1\n10.0.0.1\n80\n", "10.0.0.1:80/",
     [](const Texts& t) {
       // "3" is above the last type; "x" and the empty line are refused too. That makes three
       // refusals before "1" is taken.
       return t.type + t.type_error + t.type + t.type_error + t.type + t.type_error + t.type +
              t.ip + t.port;
     }},
    {" 1 \n10.0.0.1\n80\n", "10.0.0.1:80/", [](const Texts& t) { return t.type + t.ip + t.port; }},
    {"2abc\nhost\n\n80\n", "host:80/",
     [](const Texts& t) { return t.type + kNotice + t.url + t.Echo("host") + t.url + t.port; }},
    // IP address.
    {"1\n0.0.0.0\n255.255.255.255\n\nabc\n  10.0.0.1  \n4080\n", "10.0.0.1:4080/",
     [](const Texts& t) {
       return t.type + t.ip + t.ip_error + t.ip + t.ip_error + t.ip + t.ip_error + t.ip +
              t.ip_error + t.ip + t.port;
     }},
    {"1\n0.0.0.1\n4080\n", "0.0.0.1:4080/", [](const Texts& t) { return t.type + t.ip + t.port; }},
    // Port: stored as trimmed, never as the number read from it.
    {"1\n10.0.0.1\n0\n65536\n-80\n\n 4080 \n", "10.0.0.1:4080/",
     [](const Texts& t) {
       // 0, 65536, -80 and the empty line are refused; " 4080 " is stored as "4080".
       return t.type + t.ip + t.port + t.port_error + t.port + t.port_error + t.port +
              t.port_error + t.port + t.port_error + t.port;
     }},
    {"1\n10.0.0.1\n65535\n", "10.0.0.1:65535/",
     [](const Texts& t) { return t.type + t.ip + t.port; }},
    {"1\n10.0.0.1\n1\n", "10.0.0.1:1/", [](const Texts& t) { return t.type + t.ip + t.port; }},
    // URL loop.
    {"2\n\nhost\n\n80\n", "host:80/",
     [](const Texts& t) {
       // The address was cleared, so the first empty line has nothing to confirm and gets the
       // no-URL error.
       return t.type + kNotice + t.url + kNoUrl + t.url + t.Echo("host") + t.url + t.port;
     }},
    {"2\na  \n\n80\n", "a:80/",
     [](const Texts& t) { return t.type + kNotice + t.url + t.Echo("a  ") + t.url + t.port; }},
    {"2\nfirst\nsecond\n\n80\n", "second:80/",
     [](const Texts& t) {
       // A second URL before any empty line replaces the first, and only the last one is
       // confirmed.
       return t.type + kNotice + t.url + t.Echo("first") + t.url + t.Echo("second") + t.url +
              t.port;
     }},
    // A line of blanks is an answer: it replaces the stored URL and leaves nothing to confirm.
    {"2\nold\n   \n\nnew\n\n80\n", "new:80/",
     [](const Texts& t) {
       // "   " is echoed and then trimmed to nothing, so the empty line after it finds no URL to
       // confirm.
       return t.type + kNotice + t.url + t.Echo("old") + t.url + t.Echo("   ") + t.url + kNoUrl +
              t.url + t.Echo("new") + t.url + t.port;
     }},
    {"2\n as2-01.acme-west.example \n\n80\n", "as2-01.acme-west.example:80/",
     [](const Texts& t) {
       // The echo keeps the blanks around the host; the stored value drops them.
       return t.type + kNotice + t.url + t.Echo(" as2-01.acme-west.example ") + t.url + t.port;
     }},
    // "http://" is dropped, in any case and after blanks; other schemes are refused.
    {"2\nhttp://as2.acme.example\n\n4080\n", "as2.acme.example:4080/",
     [](const Texts& t) {
       return t.type + kNotice + t.url + t.Echo("as2.acme.example") + t.url + t.port;
     }},
    {"2\nHTTP://Host\n\n4080\n", "Host:4080/",
     [](const Texts& t) { return t.type + kNotice + t.url + t.Echo("Host") + t.url + t.port; }},
    {"2\n \thTtP://host  \n\n4080\n", "host:4080/",
     [](const Texts& t) { return t.type + kNotice + t.url + t.Echo("host  ") + t.url + t.port; }},
    {"2\nhttps://host\nftp://host\nsvn+ssh://host\nHTTPX://host\n  https://host\nhost\n\n80\n",
     "host:80/",
     [](const Texts& t) {
       // https, ftp, svn+ssh and HTTPX are refused, as is https after blanks. Only a bare host
       // gets through.
       return t.type + kNotice + t.url + kScheme + t.url + kScheme + t.url + kScheme + t.url +
              kScheme + t.url + kScheme + t.url + t.Echo("host") + t.url + t.port;
     }},
    // A refused scheme leaves the URL stored before it.
    {"2\nhost\nhttps://other\n\n80\n", "host:80/",
     [](const Texts& t) {
       // After the refused scheme "host" is still stored, so the empty line confirms it.
       return t.type + kNotice + t.url + t.Echo("host") + t.url + kScheme + t.url + t.port;
     }},
    // Nothing after the scheme names no host; a URL stored before stays.
    {"2\nhttp://\n\nhost\nhttp://\n\n80\n", "host:80/",
     [](const Texts& t) {
       return t.type + kNotice + t.url + kNoHost + t.url + kNoUrl + t.url + t.Echo("host") + t.url +
              kNoHost + t.url + t.port;
     }},
    // Not a scheme at the start of the line: no host name either.
    {"2\nhttp:/host\nhost/http://x\nhost\n\n80\n", "host:80/",
     [](const Texts& t) {
       return t.type + kNotice + t.url + kHostForm + t.url + kHostForm + t.url + t.Echo("host") +
              t.url + t.port;
     }},
    // A refused host leaves the URL stored before it.
    {"2\nhost\nhost:4080\n\n80\n", "host:80/",
     [](const Texts& t) {
       // A host with a port is refused, and the host stored before it is kept.
       return t.type + kNotice + t.url + t.Echo("host") + t.url + kHostForm + t.url + t.port;
     }},
    // A composed value is never cut.
    {"2\n" + kLongHost + "\n\n65535\n", kLongHost + ":65535/",
     [](const Texts& t) { return t.type + kNotice + t.url + t.Echo(kLongHost) + t.url + t.port; }},
};

// Pairs each question's function with its expected texts; the name only labels failures.
const struct {
  const char* name;
  void (*ask)(Console&, std::string&);
  const Texts& texts;
} kQuestions[] = {
    {"external", AskExternalAddress, kExternal},
    {"internal", AskInternalAddress, kInternal},
};

TEST(AskAddress, FollowsEveryPathWithItsTexts) {
  for (const auto& question : kQuestions) {
    for (const auto& row : kRows) {
      // "unread" after the row's input shows the question read exactly its own lines and no more.
      StringConsole console(row.input + "unread");
      std::string address = "old";
      question.ask(console, address);
      EXPECT_EQ(row.stored, address) << question.name << ": " << row.input;
      EXPECT_EQ("\n\n" + row.output(question.texts), console.output())
          << question.name << ": " << row.input;
      EXPECT_EQ("unread", console.unread()) << question.name << ": " << row.input;
    }
  }
}

// Each refused answer gets its error and the same prompt again, and the next answer is taken.
TEST(AskAddress, RefusesWhatWouldNotStayOneArgument) {
  // One line with blanks, "*", "<" and ">" that the IP rule must refuse whole.
  static const std::string kInjection =
      "203.0.113.25 * EVIL inbox</command><command>start http://198.51.100.66";
  static const struct {
    const char* what;
    // Each table builds its input as before, one refused line, then after.
    std::string before;  // The answers that lead to the question.
    std::string after;   // A good answer, and what follows it.
    std::vector<std::string> refused;
    std::string stored;
    // Builds the full expected output around the one error, for the table's own path.
    std::string (*output)(const Texts& t, const std::string& error);
    // Chooses the error a refused answer must get.
    std::string (*error)(const Texts& t, const std::string& answer);
  } kTables[] = {
      {"IP address",
       "1\n",
       "10.0.0.1\n4080\n",
       {"300.1.1.1", "1", "1.2.3", "-2", "203.0.113.25:4080", "1.2.3.4.5", "01.2.3.4", "+1.2.3.4",
        "1.2.3.4x", "203.0.113.25\t*", kInjection, "203.0.113.25 * EVIL"},
       "10.0.0.1:4080/",
       [](const Texts& t, const std::string& error) {
         // The refusal comes after the IP prompt; the type question is answered once.
         return t.type + t.ip + error + t.ip + t.port;
       },
       [](const Texts& t, const std::string&) { return t.ip_error; }},
      {"port",
       "1\n10.0.0.1\n",
       "4080\n",
       {"80abc", "+80", "4294967376", "4080 4081", "-2", "0x50", "4080/", "4080\x1B[A",
        "4080 * EVIL inbox</command><command>x"},
       "10.0.0.1:4080/",
       [](const Texts& t, const std::string& error) {
         // The port error comes after the first port prompt.
         return t.type + t.ip + t.port + error + t.port;
       },
       [](const Texts& t, const std::string&) { return t.port_error; }},
      {"host",
       "2\n",
       "host\n\n4080\n",
       {"as2.acme.example:4080", "as2.acme.example/as2", "host name", "host_name", "-host", "host.",
        "host\x1B[A", "a</command><command>x", "http://h:1", "http://", "300.1.1.1"},
       "host:4080/",
       [](const Texts& t, const std::string& error) {
         // The refusal replaces the echo; "host" is then echoed, confirmed by the empty line, and
         // the port follows.
         return t.type + kNotice + t.url + error + t.url + t.Echo("host") + t.url + t.port;
       },
       [](const Texts&, const std::string& answer) {
         // Checked in this order because one answer can break several rules: "host\x1B[A" gets the
         // control-character error first.
         if (answer.find('\x1B') != std::string::npos) return kControl;
         if (answer.find('<') != std::string::npos) return kTags;
         // "-host" and "host." fall here.
         if (answer.front() == '-' || answer.back() == '.') return kHostEnds;
         // The scheme is dropped and leaves no host.
         if (answer == "http://") return kNoHost;
         // Digits and dots are held to the IP form, even at the host question.
         if (answer == "300.1.1.1") return kIpForm;
         return kHostForm;
       }},
  };
  for (const auto& table : kTables) {
    for (const std::string& refused : table.refused) {
      for (const auto& question : kQuestions) {
        const Texts* texts = &question.texts;
        StringConsole console(table.before + refused + "\n" + table.after + "unread");
        std::string address;
        question.ask(console, address);
        EXPECT_EQ(table.stored, address) << question.name << " " << table.what << ": " << refused;
        EXPECT_EQ("\n\n" + table.output(*texts, table.error(*texts, refused)), console.output())
            << question.name << " " << table.what << ": " << refused;
        EXPECT_EQ("unread", console.unread())
            << question.name << " " << table.what << ": " << refused;
      }
    }
  }
}

// The rules' tables, typed at both questions: the IP address and the port keep their own
// error whatever the reason; a host name gets the rule's words. Schemes are the URL loop's own
// business (above), so rows with one are left to it.
TEST(AskAddress, HoldsEveryAnswerToTheRules) {
  for (const auto& question : kQuestions) {
    const Texts& t = question.texts;
    // Checks that nothing but "unread" is left and returns everything printed.
    auto ask = [&question](const std::string& input, std::string* address) {
      StringConsole console(input + "unread");
      question.ask(console, *address);
      EXPECT_EQ("unread", console.unread()) << question.name << ": " << input;
      return console.output();
    };
    std::string address;
    // Each accepted address is stored as typed, with ":80/" after it.
    for (const std::string& ip : kIpAddressCases.accepted) {
      EXPECT_EQ("\n\n" + t.type + t.ip + t.port, ask("1\n" + ip + "\n80\n", &address));
      EXPECT_EQ(ip + ":80/", address);
    }
    for (const auto& [ip, refusal] : kIpAddressCases.refused) {
      // Rows that ReachesTheRuleAsTyped reports false for are skipped.
      if (!ReachesTheRuleAsTyped(ip)) continue;
      EXPECT_EQ("\n\n" + t.type + t.ip + t.ip_error + t.ip + t.port,
                ask("1\n" + ip + "\n10.0.0.1\n80\n", &address))
          << question.name << ": " << ip;
    }
    for (const std::string& port : kPortCases.accepted) {
      EXPECT_EQ("\n\n" + t.type + t.ip + t.port, ask("1\n10.0.0.1\n" + port + "\n", &address));
      EXPECT_EQ("10.0.0.1:" + port + "/", address);
    }
    for (const auto& [port, refusal] : kPortCases.refused) {
      if (!ReachesTheRuleAsTyped(port)) continue;
      EXPECT_EQ("\n\n" + t.type + t.ip + t.port + t.port_error + t.port,
                ask("1\n10.0.0.1\n" + port + "\n80\n", &address))
          << question.name << ": " << port;
    }
    for (const std::string& host : kHostNameCases.accepted) {
      EXPECT_EQ("\n\n" + t.type + kNotice + t.url + t.Echo(host) + t.url + t.port,
                ask("2\n" + host + "\n\n80\n", &address));
      EXPECT_EQ(host + ":80/", address);
    }
    for (const auto& [host, refusal] : kHostNameCases.refused) {
      // Rows holding "://" are skipped because AskUrl handles schemes itself.
      if (!ReachesTheRuleAsTyped(host) || host.find("://") != std::string::npos) continue;
      // An empty line confirms; it is no host.
      const std::string error = host.empty() ? kNoUrl : "\n*** Input Error - " + refusal + " ***\n";
      // After the refusal, "h" is echoed, confirmed and joined to port 80.
      EXPECT_EQ("\n\n" + t.type + kNotice + t.url + error + t.url + t.Echo("h") + t.url + t.port,
                ask("2\n" + host + "\nh\n\n80\n", &address))
          << question.name << ": " << host;
    }
  }
}

TEST(AskAddress, ThrowsWhenInputEndsInsideTheQuestion) {
  // Each input stops before the question is done: after a refusal, at a prompt, or with a URL
  // echoed but not confirmed.
  for (std::string input : {"", "3\n", "1\n", "1\n0.0.0.0\n", "1\n10.0.0.1\n", "1\n10.0.0.1\n0\n",
                            "2\n", "2\nhost\n", "2\n\n", "2\nhttps://x\n", "2\nhost\n\n"}) {
    // Both questions must throw InputEnded rather than return a partial address.
    for (auto ask : {AskExternalAddress, AskInternalAddress}) {
      StringConsole console(input);
      std::string address;
      EXPECT_THROW(ask(console, address), InputEnded) << input;
    }
  }
}

}  // namespace
