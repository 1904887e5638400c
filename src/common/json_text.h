#pragma once

#include <string>
#include <string_view>

// JSON text as the programs write it: one object on one line, members in the order added.
namespace common {

// `text` as a JSON string, quotes included: control characters escaped, and a byte that is
// not part of a UTF-8 character (a file name in another encoding) as U+FFFD, so that every line
// parses.
std::string json_string(std::string_view text);

class JsonObject {
 public:
  JsonObject& text(std::string_view key, std::string_view value) {
    return member(key, json_string(value));
  }
  // `value` already JSON: a number or a literal.
  JsonObject& raw(std::string_view key, std::string_view value) { return member(key, value); }
  JsonObject& number(std::string_view key, long long value) {
    return member(key, std::to_string(value));
  }
  std::string str() const { return body_.empty() ? "{}" : body_ + "}"; }

 private:
  JsonObject& member(std::string_view key, std::string_view value) {
    body_ += body_.empty() ? "{" : ",";
    body_ += json_string(key);
    body_ += ':';
    body_ += value;
    return *this;
  }
  std::string body_;
};

}  // namespace common
