#include "common/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Three steps as the tools chain them: a check that only succeeds or fails, a reading that
// passes the check's failure up, and a loading that passes the reading's up in turn.
common::Result<void> check(const std::string& text) {
  if (text.empty()) {
    return common::Result<void>::failure("nothing to read");
  }
  if (text[0] == '#') {
    return common::Failure{"\"" + text + "\" is a comment"};
  }
  return {};
}

common::Result<int> read_number(const std::string& text) {
  if (auto checked = check(text); !checked) {
    return checked.failure();
  }
  if (text.find_first_not_of("0123456789") != std::string::npos) {
    return common::Result<int>::failure("\"" + text + "\" is not a number");
  }
  return std::stoi(text);
}

common::Result<std::unique_ptr<std::vector<int>>> load(const std::string& text) {
  auto number = read_number(text);
  if (!number) {
    return number.failure();
  }
  return std::make_unique<std::vector<int>>(1, *number);
}

// Each step's failure reaches the top to the character, through results of other types; and a
// success is one at every level.
TEST(Result, AFailurePassesUpUnchangedAndASuccessStaysOne) {
  const struct {
    const char* text;
    bool checked;
    const char* error;  // nullptr: loaded
  } cases[] = {
      {"", false, "nothing to read"},
      {"#12", false, "\"#12\" is a comment"},
      {"12a", true, "\"12a\" is not a number"},
      {"12", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const common::Result<void> checked = check(c.text);
    EXPECT_EQ(checked.ok(), c.checked);
    EXPECT_EQ(static_cast<bool>(checked), c.checked);
    const auto loaded = load(c.text);
    ASSERT_EQ(loaded.ok(), c.error == nullptr);
    if (c.error != nullptr) {
      EXPECT_EQ(loaded.error(), c.error);
      EXPECT_EQ(loaded.failure().message, c.error);
      if (!checked) {
        EXPECT_EQ(checked.error(), c.error);
      }
    } else {
      EXPECT_EQ(**loaded, std::vector<int>{12});
    }
  }
}

TEST(Result, ADefaultResultOfNothingIsASuccess) {
  const common::Result<void> done;
  EXPECT_TRUE(done.ok());
  const common::Result<void> failed = common::Failure{""};
  EXPECT_FALSE(failed.ok());  // even with an empty message: failure is not told by the text
  EXPECT_EQ(failed.error(), "");
}

}  // namespace
