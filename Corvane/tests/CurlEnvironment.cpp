// libcurl is initialised once per test process, as the packer does.
#include <gtest/gtest.h>

#include "FileCopyHandler.h"

namespace {

class CurlEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_EQ(0, FileCopyHandler::globalInit()); }
  void TearDown() override { FileCopyHandler::globalRelease(); }
};

const ::testing::Environment* const curlEnvironment =
    ::testing::AddGlobalTestEnvironment(new CurlEnvironment);

}  // namespace
