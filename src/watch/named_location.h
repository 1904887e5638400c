#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "watch/watch_config.h"

namespace watch {

// `NAME=WHAT` names what follows; a name is letters, digits, '.', '_' and '-', so that a path
// or a URL holding '=' is taken whole when nothing before its '=' could be a name.
struct NamedLocation {
  std::string name;  // empty: none given
  std::string location;
};
NamedLocation split_name(std::string_view text);

// The name a source goes by when none is given: the file's or the URL's own ("live.mp3",
// "radio.example.org" for a URL with no path), "stdin" for "-", the device's for device:NAME.
std::string default_source_name(const std::string& location, SourceKind kind);

SourceKind source_kind(const std::string& location);

// A source as the command line or the configuration names it, before its patterns are given.
common::Result<SourceConfig> parse_source(std::string_view text);

// A pattern as `-p` names it: FILE or NAME=FILE; the name is the file's stem otherwise.
common::Result<PatternConfig> parse_pattern(std::string_view text);

// Names that topics, file names and environment variables can carry: what split_name accepts.
bool is_plain_name(std::string_view name);
// `text` as a plain name for a file name or a topic: anything else becomes '_'.
std::string plain_name(std::string_view text);

}  // namespace watch
