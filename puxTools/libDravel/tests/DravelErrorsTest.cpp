/*
 * Throws the data client's errors by value and checks which base-class handlers take them. A
 * failed directory creation is both a file error and a runtime error.
 */
#include <gtest/gtest.h>

#include "CZelUtilsExEnvVarUndefined.h"
#include "CZelUtilsExNoDirCreation.h"
#include "CZelUtilsExUncompressError.h"

namespace {

// The front end catches by base class what the use cases raise by value.
TEST(DravelErrorsTest, TheFamilyIsCaughtByItsBases) {
  EXPECT_THROW(throw CZelUtilsExNoDirCreation(), CZelUtilsExFileError);
  EXPECT_THROW(throw CZelUtilsExNoDirCreation(), CZelUtilsExRuntimeError);
  EXPECT_THROW(throw CZelUtilsExUncompressError(), CZelUtilsExRuntimeError);
  EXPECT_THROW(throw CZelUtilsExEnvVarUndefined(), CZelUtilsExRuntimeError);
  EXPECT_THROW(throw CZelUtilsExEnvVarUndefined(), std::exception);
  // The file-error handler stands first, so it would win if the uncompress error belonged to that
  // branch.
  bool caughtAsFileError = false;
  try {
    throw CZelUtilsExUncompressError();
  } catch (const CZelUtilsExFileError&) {
    caughtAsFileError = true;
  } catch (const CZelUtilsExRuntimeError&) {
  }
  EXPECT_FALSE(caughtAsFileError);
}

}  // namespace
