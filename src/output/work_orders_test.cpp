#include "output/work_orders.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "output/golden_files.h"
#include "platform/fake_platform.h"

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

std::vector<Status> Write(FakePlatform& platform, const InstallAnswers& a) {
  return WriteWorkOrders(platform, a.as2Name, a.installDir, a.testCertName, a.partnerCertName,
                         a.stateCode, a.city, a.organization, a.commonName);
}

TEST(WriteWorkOrders, MatchTheGoldenFilesForTheStandardAnswers) {
  FakePlatform platform;
  EXPECT_TRUE(Write(platform, StandardFields()).empty());
  std::vector<std::string> paths;
  for (const Order& order : kOrders) {
    const std::string path = "/agent/workorder/" + order.name;
    paths.push_back(path);
    EXPECT_EQ(ReadGolden("workorder/" + order.name), platform.files[path]) << order.name;
    EXPECT_EQ(ExpectedSize(order, StandardFields()), platform.files[path].size()) << order.name;
  }
  EXPECT_EQ(paths, platform.files_written);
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
    FakePlatform platform;
    EXPECT_TRUE(Write(platform, a).empty());
    for (const Order& order : kOrders) {
      const std::string& stored = platform.files["/agent/workorder/" + order.name];
      EXPECT_EQ(ExpectedSize(order, a), stored.size()) << order.name;
      EXPECT_EQ(order.lines, StoredLines(stored).size()) << order.name;
      EXPECT_TRUE(stored.starts_with("<xml>\r\n\r\n#")) << order.name;
      EXPECT_TRUE(stored.ends_with("</command>\r\n\r\n</xml>\r\n")) << order.name;
    }
  }
  FakePlatform platform;
  Write(platform, odd);
  EXPECT_EQ("<command>exportkey " + odd.as2Name + " TOVAKAS2TEST O .cer .prv</command>",
            StoredLines(platform.files["/agent/workorder/exportkeys.wo"]).at(4));
  EXPECT_EQ("<command>addkey " + odd.as2Name +
                " 08925485US00 O 1024 self C=US;S=T;L=Saint Louis;O=;CN=" + odd.as2Name +
                "</command>",
            StoredLines(platform.files["/agent/workorder/addkeys2.wo"]).at(4));
}

TEST(WriteWorkOrders, PathsAreJoinedWithOneSeparatorAndNeverCut) {
  static const struct {
    std::string installDir;
    std::string first_path;
  } kRows[] = {
      {"/agent", "/agent/workorder/test1.wo"},
      {"", "workorder/test1.wo"},
      {"/" + std::string(198, 'd'), "/" + std::string(198, 'd') + "/workorder/test1.wo"},
  };
  for (const auto& row : kRows) {
    FakePlatform platform;
    InstallAnswers answers = StandardFields();
    answers.installDir = row.installDir;
    EXPECT_TRUE(Write(platform, answers).empty());
    EXPECT_EQ(row.first_path, platform.files_written.at(0));
    EXPECT_EQ(11u, platform.files.size());
  }
}

TEST(WriteWorkOrders, ReportsEachFailureAndWritesTheOthers) {
  FakePlatform platform;
  platform.Fail("/agent/workorder/test3.wo", EACCES);
  platform.Fail("/agent/workorder/rararar.wo", ENOSPC);
  EXPECT_EQ((std::vector<std::string>{
                "cannot write '/agent/workorder/test3.wo': Permission denied",
                "cannot write '/agent/workorder/rararar.wo': No space left on device",
            }),
            StatusTexts(Write(platform, StandardFields())));
  EXPECT_EQ(11u, platform.files_written.size());
  EXPECT_EQ(9u, platform.files.size());
}

}  // namespace
