#include "output/work_orders.h"

#include <gtest/gtest.h>

#include <map>

#include "output/golden_files.h"

namespace {

// The work orders in the order they are written, with the size of each and its line count.
struct Order {
  std::string name;
  size_t fixed_bytes;  // Everything but the answers, each line end counted as two.
  size_t lines;
};
const Order kOrders[] = {
    {"test1.wo", 100, 7},     {"test2.wo", 119, 7},    {"test3.wo", 120, 7},
    {"test4.wo", 139, 7},     {"test5.wo", 156, 7},    {"addkeys.wo", 129, 7},
    {"exportkeys.wo", 92, 7}, {"addkeys2.wo", 107, 7}, {"exportkeys2.wo", 92, 7},
    {"tovak.wo", 154, 6},     {"rararar.wo", 164, 6},
};

size_t ExpectedSize(const Order& order, const InstallAnswers& a) {
  size_t size = order.fixed_bytes + a.as2Name.size();
  if (order.name == "exportkeys.wo") size += 2 * a.testCertName.size();
  if (order.name == "exportkeys2.wo") size += 2 * a.partnerCertName.size();
  if (order.name == "addkeys2.wo") {
    size += a.stateCode.size() + a.city.size() + a.organization.size() + a.commonName.size();
  }
  return size;
}

// The work orders rendered for `a`, by path.
std::map<std::string, std::string> Write(const InstallAnswers& a) {
  InstallSet set;
  WriteWorkOrders(a, set);
  return FilesOf(set);
}

TEST(WriteWorkOrders, MatchTheGoldenFilesForTheStandardAnswers) {
  InstallSet set;
  WriteWorkOrders(StandardFields(), set);
  std::vector<std::string> operations;
  for (const Order& order : kOrders) {
    const std::string path = "workorder/" + order.name;
    operations.push_back("write " + Native(path));
    EXPECT_EQ(ReadGolden(path), FilesOf(set)[Native(path)]) << order.name;
    EXPECT_EQ(ExpectedSize(order, StandardFields()), FilesOf(set)[Native(path)].size())
        << order.name;
  }
  EXPECT_EQ(operations, OperationsOf(set));
}

// For answers the golden files do not hold: the size of each work order follows from the
// answers' lengths alone, and its shape from the table.
TEST(WriteWorkOrders, EveryAnswerSetGivesTheExpectedShapesAndSizes) {
  InstallAnswers odd;
  odd.installDir = "/agent";
  odd.as2Name = std::string(199, 'N');
  odd.partnerCertName = "P";
  odd.stateCode = "T";
  odd.city = "Saint Louis";
  odd.commonName = odd.as2Name;
  InstallAnswers empty;
  empty.installDir = "/agent";
  for (const InstallAnswers& a : {odd, empty}) {
    std::map<std::string, std::string> files = Write(a);
    for (const Order& order : kOrders) {
      const std::string& stored = files[Native("workorder/" + order.name)];
      EXPECT_EQ(ExpectedSize(order, a), stored.size()) << order.name;
      EXPECT_EQ(order.lines, StoredLines(stored).size()) << order.name;
      EXPECT_TRUE(stored.starts_with("<xml>\r\n\r\n#")) << order.name;
      EXPECT_TRUE(stored.ends_with("</command>\r\n\r\n</xml>\r\n")) << order.name;
    }
  }
  std::map<std::string, std::string> files = Write(odd);
  EXPECT_EQ("<command>exportkey " + odd.as2Name + " TOVAKAS2TEST O .cer .prv</command>",
            StoredLines(files[Native("workorder/exportkeys.wo")]).at(4));
  EXPECT_EQ("<command>addkey " + odd.as2Name +
                " 08925485US00 O 1024 self C=US;S=T;L=Saint Louis;O=;CN=" + odd.as2Name +
                "</command>",
            StoredLines(files[Native("workorder/addkeys2.wo")]).at(4));
}

}  // namespace
