/*
 * Feeds keyboard scan codes to the tracker of held keys, step by step, and compares what it lets
 * through and what it releases. A key's release code is its press code with 0x80 added, 0x1E and
 * 0x9E, and a 0xE0 prefix belongs to the code after it.
 */
#include "host/terminal/held_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace host {
namespace {

using Codes = std::vector<std::uint8_t>;

// One call: the codes handed to pass(), or release_all() when there are none; what comes out.
struct Step {
  std::optional<Codes> sent;
  Codes passed;
};

TEST(HeldKeys, PassesWhatTheKeysDoAndReleasesWhatIsDown) {
  // In the last case the keys go down as 0x2A, 0xE0 0x1D, 0x1E but are released in order of code,
  // plain keys before prefixed ones; the second release_all() shows that the first forgot them.
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"a stroke leaves nothing down", {{Codes{0x1E, 0x9E}, {0x1E, 0x9E}}, {std::nullopt, {}}}},
      {"modifiers made around a key",
       {{Codes{0x1D, 0x2E, 0xAE, 0x9D}, {0x1D, 0x2E, 0xAE, 0x9D}}, {std::nullopt, {}}}},
      {"a held key is released, and its own release then passes no more",
       {{Codes{0x1E}, {0x1E}}, {std::nullopt, {0x9E}}, {Codes{0x9E}, {}}, {std::nullopt, {}}}},
      {"the release of a key never pressed does not pass",
       {{Codes{0x9E}, {}}, {Codes{0xE0, 0xC8}, {}}, {Codes{0x2E, 0xAE}, {0x2E, 0xAE}}}},
      {"a grey key is not the plain key of the same code",
       {{Codes{0xE0, 0x48}, {0xE0, 0x48}}, {Codes{0xC8}, {}}, {std::nullopt, {0xE0, 0xC8}}}},
      {"a key repeats its make and is released once",
       {{Codes{0x1E, 0x1E, 0x1E}, {0x1E, 0x1E, 0x1E}}, {Codes{0x9E}, {0x9E}}, {Codes{0x9E}, {}}}},
      {"every key down is released",
       {{Codes{0x2A, 0xE0, 0x1D, 0x1E}, {0x2A, 0xE0, 0x1D, 0x1E}},
        {std::nullopt, {0x9E, 0xAA, 0xE0, 0x9D}},
        {std::nullopt, {}}}},
  };
  for (const auto& c : cases) {
    // One tracker serves all steps of a case, so each step starts with the keys the earlier ones
    // left down.
    HeldKeys held;
    for (std::size_t index = 0; index < c.steps.size(); ++index) {
      const Step& step = c.steps[index];
      const Codes passed = step.sent ? held.pass(*step.sent) : held.release_all();
      EXPECT_EQ(passed, step.passed) << c.what << ", step " << index + 1;
    }
  }
}

}  // namespace
}  // namespace host
