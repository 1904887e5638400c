/*
 * Splits a command line in one pass, building each word character by character; quotes only group,
 * and an unclosed one ends the parse with a failure rather than a partial list.
 */
#include "event_outputs/command_words.h"

namespace event_outputs {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

common::Result<std::vector<std::string>> parse_command(std::string_view text) {
  using Words = common::Result<std::vector<std::string>>;
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;  // a word has begun, even an empty quoted one
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\'' || c == '"') {
      const std::size_t end = text.find(c, at + 1);
      if (end == std::string_view::npos) {
        return Words::failure(std::string("the command has a ") + c + " quote that is not closed");
      }
      word.append(text.substr(at + 1, end - at - 1));
      in_word = true;
      // The loop's ++at then steps past the closing quote: for 'a b' starting at 0, end is 4 and
      // reading resumes at 5.
      at = end;
    } else if (is_space(c)) {
      if (in_word) {
        words.push_back(std::move(word));
        // A moved-from string has unspecified contents, so it is emptied before the next word.
        word.clear();
        in_word = false;
      }
    } else {
      word.push_back(c);
      in_word = true;
    }
  }
  if (in_word) {
    words.push_back(std::move(word));
  }
  if (words.empty()) {
    return Words::failure("the command is empty");
  }
  return words;
}

}  // namespace event_outputs
