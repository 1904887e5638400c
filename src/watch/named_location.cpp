/*
 * Splits the NAME=WHAT texts of sources and patterns and works out what each one denotes.
 * parse_source splits off the name, finds the kind from the start of the location, refuses a
 * location that lacks its essential part, and only then derives a name if none was given. That
 * order matters, because the helpers for URLs and devices cut at a prefix they assume is there.
 */
#include "watch/named_location.h"

#include <algorithm>
#include <filesystem>

namespace watch {

namespace {

bool name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

constexpr std::string_view DevicePrefix = "device:";

// What follows "scheme://" up to the path.
std::string_view url_host(std::string_view url) {
  // Needs a "://" in the text; callers pass only locations that source_kind found to be Network.
  const std::size_t scheme_end = url.find("://");
  std::string_view rest = url.substr(scheme_end + 3);
  // The path goes first, so that an '@' or ':' in it is not taken for credentials or a port:
  // "user@host:8000/a:b" ends as "host".
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
    rest = rest.substr(at + 1);  // credentials in a URL are never a name
  }
  return rest.substr(0, rest.rfind(':') == std::string_view::npos ? rest.size() : rest.rfind(':'));
}

}  // namespace

bool is_plain_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), name_character);
}

NamedLocation split_name(std::string_view text) {
  const std::size_t equals = text.find('=');
  // "a=b.wav" is split into name "a" and file "b.wav", while "./a=b.wav" stays whole because '/'
  // cannot be in a name.
  if (equals != std::string_view::npos && is_plain_name(text.substr(0, equals))) {
    return {std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
  }
  return {"", std::string(text)};
}

SourceKind source_kind(const std::string& location) {
  if (location == "-") {
    return SourceKind::StandardInput;
  }
  if (location.starts_with("http://") || location.starts_with("https://")) {
    return SourceKind::Network;
  }
  if (location.starts_with(DevicePrefix)) {
    return SourceKind::Device;
  }
  return SourceKind::Path;
}

std::string default_source_name(const std::string& location, SourceKind kind) {
  switch (kind) {
    case SourceKind::StandardInput:
      return "stdin";
    case SourceKind::Device:
      return location.substr(DevicePrefix.size());
    case SourceKind::Network: {
      std::string_view path = location;
      path = path.substr(path.find("://") + 3);
      // The query is cut before slashes are looked for, since it may contain some:
      // "/a/live.mp3?x=/b" must give "live.mp3".
      path = path.substr(0, path.find_first_of("?#"));
      const std::size_t slash = path.find('/');
      if (slash == std::string_view::npos) {
        return std::string(url_host(location));
      }
      path = path.substr(slash);
      while (path.ends_with('/')) {
        path.remove_suffix(1);
      }
      if (path.empty()) {
        return std::string(url_host(location));
      }
      // What is left starts with '/' and does not end with one, so the last segment is never
      // empty.
      return std::string(path.substr(path.rfind('/') + 1));
    }
    case SourceKind::Path:
      break;
  }
  return std::filesystem::path(location).filename().string();
}

common::Result<SourceConfig> parse_source(std::string_view text) {
  const NamedLocation named = split_name(text);
  if (named.location.empty()) {
    return common::Result<SourceConfig>::failure("a source wants a location, not \"" +
                                                 std::string(text) + "\"");
  }
  SourceConfig source;
  source.location = named.location;
  source.kind = source_kind(named.location);
  if (source.kind == SourceKind::Device && source.location.size() == DevicePrefix.size()) {
    return common::Result<SourceConfig>::failure(
        "device: wants a device's name (--list-devices "
        "lists them)");
  }
  if (source.kind == SourceKind::Network && url_host(source.location).empty()) {
    return common::Result<SourceConfig>::failure("the URL " + source.location + " names no host");
  }
  source.name = named.name.empty() ? default_source_name(source.location, source.kind) : named.name;
  // Happens for a path ending in '/', whose filename is empty.
  if (source.name.empty()) {
    return common::Result<SourceConfig>::failure(
        "the source " + source.location + " has no name of its own: write NAME=" + source.location);
  }
  return source;
}

common::Result<PatternConfig> parse_pattern(std::string_view text) {
  const NamedLocation named = split_name(text);
  if (named.location.empty()) {
    return common::Result<PatternConfig>::failure("-p wants a pattern file, not \"" +
                                                  std::string(text) + "\"");
  }
  PatternConfig pattern{named.name, named.location};
  if (pattern.name.empty()) {
    pattern.name = std::filesystem::path(named.location).stem().string();
  }
  return pattern;
}

// Works byte by byte, so a UTF-8 letter of two bytes becomes "__". Different texts can give the
// same result: "a b" and "a/b" both become "a_b".
std::string plain_name(std::string_view text) {
  std::string made;
  for (const char c : text) {
    made += is_plain_name(std::string_view(&c, 1)) ? c : '_';
  }
  return made;
}

}  // namespace watch
