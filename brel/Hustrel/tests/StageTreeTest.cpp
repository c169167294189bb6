// Names that may and may not be removed below a stage.
#include <gtest/gtest.h>

#include "stageTree.h"

// "a/b", "a b" and "." stay below the base without being a component, so neither check can stand
// in for the other. "a/../b" fails both although it would resolve to b.
TEST(StageTree, NamesThatStayBelowTheirBase) {
  struct Case {
    const char* name;
    bool component;
    bool below;
  } cases[] = {
      {"MDS1", true, true},   {"a.b_c-d", true, true},  {"..", false, false},
      {".", false, true},     {"", false, false},       {"a/b", false, true},
      {"/abs", false, false}, {"a/../b", false, false}, {"../x", false, false},
      {"a b", false, true},   {"..x", true, true},      {"x/..", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isStageComponent(c.name), c.component) << c.name;
    EXPECT_EQ(staysBelow(c.name), c.below) << c.name;
  }
}
