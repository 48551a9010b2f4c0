/*
 * Checks cluster through small hand-made document lists: which names become spaces, with which
 * role and order, and where each document then goes. The cases use the default thresholds, two
 * documents to propose and three to confirm.
 */
#include "kit/extraction/Clusterer.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

ExtractedEntity company(const std::string& name, EntityRole role = EntityRole::client) {
  return {name, EntityKind::company, role};
}

TEST(Clusterer, NothingToClusterGivesEmptyLists) {
  EXPECT_EQ(Clusterer::cluster({}), ClusterResult{});
  // A name made of white space and zero-width characters has an empty key and is skipped, but its
  // document still gets an assignment.
  const auto result = Clusterer::cluster({{"a.md", {}}, {"b.md", {company(" \u200B ")}}});
  EXPECT_TRUE(result.spaces.empty());
  EXPECT_EQ(result.unsorted(), (std::vector<std::string>{"a.md", "b.md"}));
}

TEST(Clusterer, ProposesAtTwoFilesAndConfirmsAtThree) {
  std::vector<FileEntities> files = {{"a.md", {company(" Quillmar ")}},
                                     {"b.md", {company("QUILLMAR"), company("quillmar")}}};
  // The two spellings in b.md count as one document, so the count is 2 and not 3. The display
  // keeps the spaces of the first spelling, the key does not.
  auto result = Clusterer::cluster(files);
  EXPECT_EQ(result.spaces,
            (std::vector<ProposedSpace>{{"quillmar", " Quillmar ", EntityRole::client, 2, false}}));
  EXPECT_EQ(result.unsorted(), (std::vector<std::string>{"a.md", "b.md"}));
  EXPECT_EQ(result.assignments[0].reason, "no confirmed space");

  files.push_back({"c.md", {company("Quillmar\u200B")}});
  result = Clusterer::cluster(files);
  EXPECT_TRUE(result.spaces.at(0).confirmed);
  EXPECT_EQ(result.confirmedKeys(), std::set<std::string>{"quillmar"});
  for (const auto& a : result.assignments) {
    EXPECT_EQ(a.spaceKey, "quillmar");
    EXPECT_EQ(a.reason, "assigned");
  }
}

TEST(Clusterer, KindRoleAndVoteRules) {
  const ExtractedEntity personVantry{"Vantry", EntityKind::person, EntityRole::client};
  const ExtractedEntity projectOrion{"Orion", EntityKind::project, EntityRole::project};
  // Orion is raised from project to company in document 3, yet its role stays project: the role
  // follows the votes, here 2 to 1, not the kind.
  const auto result = Clusterer::cluster({
      {"1",
       {company("Vantry"), projectOrion, company("Tied", EntityRole::client),
        company("Own", EntityRole::selfCompany), company("Mixed", EntityRole::selfCompany)}},
      {"2",
       {personVantry,
        projectOrion,
        company("Tied", EntityRole::vendor),
        company("Supplier", EntityRole::vendor),
        company("Mixed", EntityRole::vendor),
        {"Ghost", EntityKind::unknown, EntityRole::client}}},
      {"3",
       {{"Ghost", EntityKind::person, EntityRole::client},
        company("Orion", EntityRole::client),
        company("Own", EntityRole::selfCompany)}},
  });
  // Vantry stays a company; Orion has more project votes; Tied has equal votes for and
  // against; Ghost is never a company or project.
  EXPECT_EQ(result.spaces,
            (std::vector<ProposedSpace>{{"orion", "Orion", EntityRole::project, 3, true},
                                        {"vantry", "Vantry", EntityRole::client, 2, false}}));
  // Mixed has one vote for each side and goes to ambient; Tied has no selfCompany vote, so its
  // vendor vote puts it among notProposed.
  EXPECT_EQ(result.ambient, (std::vector<std::string>{"Mixed", "Own"}));
  EXPECT_EQ(result.notProposed, (std::vector<std::string>{"Supplier", "Tied"}));
}

TEST(Clusterer, EqualClientAndProjectVotesGiveClientAndTiesSortByKey) {
  const ExtractedEntity asProject{"Zed", EntityKind::company, EntityRole::project};
  const auto result =
      Clusterer::cluster({{"1", {company("Zed"), company("beta"), company("Alpha")}},
                          {"2", {asProject, company("beta"), company("Alpha")}}});
  // All three names are in two documents, so the key alone decides the order. Zed has one client
  // and one project vote.
  ASSERT_EQ(result.spaces.size(), 3u);
  EXPECT_EQ(result.spaces[0].key, "alpha");
  EXPECT_EQ(result.spaces[1].key, "beta");
  EXPECT_EQ(result.spaces[2].role, EntityRole::client);
}

TEST(Clusterer, ADocumentNamingTwoConfirmedSpacesIsAmbiguous) {
  std::vector<FileEntities> files;
  for (const std::string id : {"1", "2", "3"})
    files.push_back({id, {company("Quillmar"), company("Vantry")}});
  files.push_back({"4", {company("Vantry"), company("Quillmar"), company("vantry")}});
  files.push_back({"5", {company("Vantry")}});
  files.push_back({"1", {company("Other")}});  // a repeated id counts once for Other
  const auto result = Clusterer::cluster(files);
  // Names stand in document 4's mention order, and the second vantry adds nothing.
  EXPECT_EQ(result.assignments[3].reason, "ambiguous: Vantry / Quillmar");
  EXPECT_EQ(result.assignments[4].spaceKey, "vantry");
  // Assignments follow the input entries, not the distinct ids, so 1 appears twice.
  EXPECT_EQ(result.unsorted(), (std::vector<std::string>{"1", "2", "3", "4", "1"}));
  // Vantry is in five documents and Quillmar in four, so Vantry leads; Other, in one, is not
  // proposed.
  EXPECT_EQ(result.spaces.front().key, "vantry");
  EXPECT_EQ(result.spaces.size(), 2u);
}

}  // namespace
}  // namespace lumo
