#include "event_outputs/command_words.h"

#include <gtest/gtest.h>

namespace {

using event_outputs::parse_command;
using Words = std::vector<std::string>;

struct Split {
  const char* text;
  Words words;
};

// The rule a newcomer reads in the header, each clause by an example.
TEST(CommandWords, SplitsAtWhitespaceAndKeepsQuotedTextAsItIs) {
  const Split splits[] = {
      {"notify", {"notify"}},
      {"  /usr/bin/logger   -t quorvel  ", {"/usr/bin/logger", "-t", "quorvel"}},
      {"a\tb\nc\r\nd", {"a", "b", "c", "d"}},
      {"say 'two words'", {"say", "two words"}},
      {"say \"two  words\"", {"say", "two  words"}},
      {"say 'it'\"'\"'s'", {"say", "it's"}},
      {"say \"a 'quoted' word\"", {"say", "a 'quoted' word"}},
      {"a'b c'd", {"ab cd"}},
      {"run '' \"\" x", {"run", "", "", "x"}},
      {"echo $HOME ~ * \\n ; | > $(id) `id`",
       {"echo", "$HOME", "~", "*", "\\n", ";", "|", ">", "$(id)", "`id`"}},
      {"echo '$HOME' \"$(id)\"", {"echo", "$HOME", "$(id)"}},
      {"back\\ slash", {"back\\", "slash"}},
      {"'multi\nline'", {"multi\nline"}},
  };
  for (const Split& split : splits) {
    const auto words = parse_command(split.text);
    ASSERT_TRUE(words.ok()) << split.text << ": " << words.error();
    EXPECT_EQ(words.value(), split.words) << split.text;
  }
}

TEST(CommandWords, RefusesAnEmptyCommandAndAnOpenQuote) {
  const std::pair<const char*, const char*> refusals[] = {
      {"", "the command is empty"},
      {" \t\n", "the command is empty"},
      {"say 'oops", "the command has a ' quote that is not closed"},
      {"say \"oops", "the command has a \" quote that is not closed"},
      {"say 'a' \"b", "the command has a \" quote that is not closed"},
  };
  for (const auto& [text, message] : refusals) {
    const auto words = parse_command(text);
    ASSERT_FALSE(words.ok()) << text;
    EXPECT_EQ(words.error(), message) << text;
  }
}

}  // namespace
