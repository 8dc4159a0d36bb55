/*
 * Builds the eleven work-order templates once from a constant table and renders each one with
 * values taken from the installation answers. Each template wraps one comment line and one command
 * line in "<xml>" and "</xml>". The braced placeholders in the command are filled when
 * FileTemplate::Write is given the AnswerValues map. Every call to WriteWorkOrders writes the
 * files in table order, all under the "workorder" directory.
 */
#include "output/work_orders.h"

#include "output/template_text.h"

namespace {

// Shape A puts an empty line between comment and command; shape B has none, and its comment
// separator is a TAB where shape A has a space.
enum class Shape { kA, kB };

// The string views point at string literals, which live for the whole program, so the cached
// templates built from them stay valid.
struct WorkOrder {
  const char* file_name;
  Shape shape;
  std::string_view comment;
  std::string_view command;
};

// The row order is the write order; tests compare the recorded operations against it.
constexpr WorkOrder kWorkOrders[] = {
    {"test1.wo", Shape::kA, "# Basic File Send",
     "<command>send http {as2Name} {TEST_SERVER_AS2_ID} -fNtest.txt -n1</command>"},
    {"test2.wo", Shape::kA, "# Basic File Send request receipt",
     "<command>send http {as2Name} {TEST_SERVER_AS2_ID} -fNtest.txt -n1 -r</command>"},
    {"test3.wo", Shape::kA, "# Digital signature & receipt",
     "<command>send http {as2Name} {TEST_SERVER_AS2_ID} -fNtest.txt -n1 -sC -r1</command>"},
    {"test4.wo", Shape::kA, "# Digital signature & receipt with encryption",
     "<command>send http {as2Name} {TEST_SERVER_AS2_ID} -fNtest.txt -n1 -sC -r1 -e</command>"},
    {"test5.wo", Shape::kA, "# Digital signature, receipt & encryption with compression",
     "<command>send http {as2Name} {TEST_SERVER_AS2_ID} -fNtest.txt -n1 -sC -r1 -e -oZ</command>"},
    {"addkeys.wo", Shape::kA, "# Create Keys",
     "<command>addkey {as2Name} {TEST_SERVER_AS2_ID} O 1024 self C=US;S=TX;L=Dallas;O=Tovak;CN=TovakTest</command>"},
    {"exportkeys.wo", Shape::kA, "# Export Keys",
     "<command>exportkey {as2Name} {TEST_SERVER_AS2_ID} O {testCertName}.cer {testCertName}.prv</command>"},
    {"addkeys2.wo", Shape::kA, "# Create Keys",
     "<command>addkey {as2Name} {PARTNER_AS2_ID} O 1024 self C=US;S={stateCode};L={city};O={organization};CN={commonName}</command>"},
    {"exportkeys2.wo", Shape::kA, "# Export Keys",
     "<command>exportkey {as2Name} {PARTNER_AS2_ID} O {partnerCertName}.cer {partnerCertName}.prv</command>"},
    {"tovak.wo", Shape::kB, "#\tstart Tovak outbox",
     "<command> send http {as2Name} {TEST_SERVER_AS2_ID} -fPoutbox/tovak -fSout -fE.sent -tC30s -tE20031231000000 -sC -e -r1</command>"},
    {"rararar.wo", Shape::kB, "#\tstart Rar-Arar outbox",
     "<command> send http {as2Name} {PARTNER_AS2_ID} -fPoutbox/{PARTNER_AS2_ID} -fSout -fE.sent -tC30s -tE20031231000000 -sC -e -r1</command>"},
};

}  // namespace

const std::vector<FileTemplate>& WorkOrderTemplates() {
  // A function-local static is built on the first call only, and C++ makes that initialisation
  // thread-safe. Every later call returns the same vector.
  static const std::vector<FileTemplate> templates = [] {
    std::vector<FileTemplate> files;
    for (const WorkOrder& order : kWorkOrders) {
      // The path is the directory plus the file name, and the first lines are "<xml>", an empty
      // line and the comment. Shape A then adds an empty line, and every shape ends with the
      // command, an empty line and "</xml>". That gives 7 lines for shape A and 6 for shape B.
      FileTemplate file{{"workorder", order.file_name}, {"<xml>", "", order.comment}};
      if (order.shape == Shape::kA) file.lines.push_back("");
      file.lines.insert(file.lines.end(), {order.command, "", "</xml>"});
      files.push_back(std::move(file));
    }
    return files;
  }();
  return templates;
}

void WriteWorkOrders(const InstallAnswers& answers, InstallSet& set) {
  // The values are derived once and shared by all eleven writes.
  const TemplateValues values = AnswerValues(answers);
  for (const FileTemplate& file : WorkOrderTemplates()) file.Write(set, values);
}
