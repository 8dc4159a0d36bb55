/*
 * Holds the agent's configuration file as a fixed list of lines with named placeholders and writes
 * it into an install set. AgentConfigTemplate pairs that list with the file's one-component path,
 * kAgentConfigName, in a single object built on first use. WriteAgentConfig fills the placeholders
 * from the values AnswerValues makes out of the answers. It then hands the result, with the backup
 * flag, to that template's Write.
 */
#include "output/agent_config.h"

#include "output/template_text.h"

namespace {

// One row a line, each stored with CR LF. The runs of spaces differ from line to line on
// purpose: the agent and the operators' tools see them as they stand.
const std::vector<std::string_view> kTemplate = {
    "<xml>",
    "",
    "#\tconfiguration settings",
    "<command>set -eperror     -ef</command>",
    "<command>set -lplog       -lf</command>",
    "<command>set -npnotice    -nf-</command>",
    "<command>set -opworkorder -oswo</command>",
    "<command>set -pppki</command>",
    "<command>set -rpreceipt</command>",
    "<command>set -tr300s</command>",
    "",
    "#\tTovak Testing",
    "<command>addpair {as2Name} {TEST_SERVER_AS2_ID} {TEST_SERVER_URL} {notifyAddress} {as2Name} inbox </command>",
    "<command>addpair {TEST_SERVER_AS2_ID} {as2Name} http://{externalAddress}   *    {TEST_SERVER_AS2_ID} inbox </command>",
    "",
    "#\tTovak certificates and keys",
    "<command>importkey {as2Name} {TEST_SERVER_AS2_ID} E -fCpki\\{testCertName}.cer -fKpki\\{testCertName}.prv</command>",
    "<command>importkey {as2Name} {TEST_SERVER_AS2_ID} J -fCpki\\{TEST_SERVER_AS2_ID}.cer</command>",
    "<command>importkey {TEST_SERVER_AS2_ID} {as2Name} E -fCpki\\{testCertName}.cer -fKpki\\{testCertName}.prv</command>",
    "<command>importkey {TEST_SERVER_AS2_ID} {as2Name} J -fCpki\\{TEST_SERVER_AS2_ID}.cer</command>",
    "",
    "#\tRar-Arar",
    "<command>addpair {as2Name} {PARTNER_AS2_ID} {PARTNER_URL}  http://{externalAddress} {as2Name} inbox\\{PARTNER_AS2_ID}</command>",
    "<command>addpair {PARTNER_AS2_ID} {as2Name} http://{externalAddress}     *     {PARTNER_AS2_ID} inbox\\{PARTNER_AS2_ID}</command>",
    "",
    "#\tRar-Arar certificates and keys",
    "<command>importkey {as2Name} {PARTNER_AS2_ID} E -fCpki\\{partnerCertName}.cer -fKpki\\{partnerCertName}.prv</command>",
    "<command>importkey {as2Name} {PARTNER_AS2_ID} J -fCpki\\{partnerCertificateFile}</command>",
    "<command>importkey {PARTNER_AS2_ID} {as2Name} E -fCpki\\{partnerCertName}.cer -fKpki\\{partnerCertName}.prv</command>",
    "<command>importkey {PARTNER_AS2_ID} {as2Name} J -fCpki\\{partnerCertificateFile}</command>",
    "",
    "#\tstart services",
    "<command>start http://{internalAddress}</command>",
    "",
    "</xml>",
};

}  // namespace

const FileTemplate& AgentConfigTemplate() {
  // A function-local static is built once, on the first call, and C++ makes that first build
  // happen once even when calls come from several threads. Every later call returns the same
  // object.
  static const FileTemplate file_template = {{kAgentConfigName}, kTemplate};
  return file_template;
}

void WriteAgentConfig(const InstallAnswers& answers, InstallSet& set, bool keep_backup) {
  // The values are made afresh from `answers` on each call, so the file follows the answers as
  // they stand at this call.
  AgentConfigTemplate().Write(set, AnswerValues(answers), keep_backup);
}
