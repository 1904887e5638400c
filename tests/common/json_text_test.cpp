/*
 * Compares the JSON text made for strings and objects with the exact characters expected.
 */
#include "common/json_text.h"

#include <gtest/gtest.h>

namespace {

// Every line the programs write parses, whatever bytes a name holds.
TEST(JsonText, StringsEscapeQuotesControlsAndBytesThatAreNotUtf8) {
  using common::json_string;
  EXPECT_EQ(json_string("plain"), "\"plain\"");
  EXPECT_EQ(json_string("say \"hi\" \\ now"), "\"say \\\"hi\\\" \\\\ now\"");
  EXPECT_EQ(json_string("a\nb\x01\x7f"), "\"a\\u000ab\\u0001\\u007f\"");
  EXPECT_EQ(json_string("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
  // In UTF-8 0xe9 opens a sequence of three bytes; here none follow, so it is replaced, while the
  // valid pair above passes unchanged.
  EXPECT_EQ(json_string("caf\xe9"), "\"caf\\ufffd\"");
  EXPECT_EQ(json_string("\xff\xfe.wav"), "\"\\ufffd\\ufffd.wav\"");
  EXPECT_EQ(json_string("\xed\xa0\x80"), "\"\\ufffd\\ufffd\\ufffd\"");  // a surrogate
}

TEST(JsonText, ObjectsKeepTheirMembersInOrder) {
  common::JsonObject object;
  EXPECT_EQ(object.str(), "{}");
  // The raw value goes in without quotes, so 31.5 stays a JSON number with the digits given.
  object.text("type", "detection").number("block", 15).raw("coincidence", "31.5");
  EXPECT_EQ(object.str(), "{\"type\":\"detection\",\"block\":15,\"coincidence\":31.5}");
}

}  // namespace
