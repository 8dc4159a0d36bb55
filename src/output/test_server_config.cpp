#include "output/test_server_config.h"

#include "output/template_text.h"

namespace {

// The test server's side of the pairs and keys of the agent configuration: no wrapper, the
// pairs and key imports in the other order, the key files' roles swapped, and four spaces
// before the "*".
const std::vector<std::string_view> kTemplate = {
    "",
    "",
    "#\t{testCertName}",
    "<command>addpair {TEST_SERVER_AS2_ID} {as2Name} http://{externalAddress}    *    {TEST_SERVER_AS2_ID} inbox</command>",
    "<command>addpair {as2Name} {TEST_SERVER_AS2_ID} {TEST_SERVER_URL} {notifyAddress} {as2Name} inbox</command>",
    "",
    "<command>importkey {TEST_SERVER_AS2_ID} {as2Name} E -fCpki\\{TEST_SERVER_AS2_ID}.cer -fKpki\\{TEST_SERVER_AS2_ID}.prv</command>",
    "<command>importkey {TEST_SERVER_AS2_ID} {as2Name} J -fCpki\\{testCertName}.cer</command>",
    "<command>importkey {as2Name} {TEST_SERVER_AS2_ID} E -fCpki\\{TEST_SERVER_AS2_ID}.cer -fKpki\\{TEST_SERVER_AS2_ID}.prv</command>",
    "<command>importkey {as2Name} {TEST_SERVER_AS2_ID} J -fCpki\\{testCertName}.cer</command>",
};

}  // namespace

const FileTemplate& TestServerConfigTemplate() {
  static const FileTemplate file_template = {{kTestServerConfigName}, kTemplate};
  return file_template;
}

void WriteTestServerConfig(const InstallAnswers& answers, InstallSet& set) {
  TestServerConfigTemplate().Write(set, AnswerValues(answers));
}
