/*
 * Builds a quoted JSON string in one pass over the text, copying whole UTF-8 characters and
 * escaping or replacing the bytes that cannot stand as they are.
 */
#include "common/json_text.h"

#include <cstdio>

#include "common/shown_text.h"

namespace common {

std::string json_string(std::string_view text) {
  std::string json = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == '"' || byte == '\\') {
      json += '\\';
      json += static_cast<char>(byte);
      ++at;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      json += escaped;
      ++at;
    } else if (const std::size_t length = utf8_length(text.substr(at)); length > 0) {
      json.append(text.substr(at, length));
      at += length;
    } else {
      json += "\\ufffd";
      // Only one byte is passed over, so a valid character right after a bad byte is still found.
      ++at;
    }
  }
  return json + '"';
}

}  // namespace common
