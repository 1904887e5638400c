#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/result.h"

namespace testing_support {

// For EXPECT_TRUE(done(result)): a result that failed shows its message.
template <class T>
::testing::AssertionResult done(const common::Result<T>& result) {
  if (result) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "failed: " << result.error();
}

// For EXPECT_TRUE(failed_with(result, message)): a result that was done, or failed with another
// message, shows what it was.
template <class T>
::testing::AssertionResult failed_with(const common::Result<T>& result,
                                       const std::string& message) {
  if (result) {
    return ::testing::AssertionFailure() << "done, not failed with: " << message;
  }
  if (result.error() != message) {
    return ::testing::AssertionFailure()
           << "failed with: " << result.error() << "\n  instead of: " << message;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace testing_support
