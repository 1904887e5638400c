#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host_files {

// The title in an ICY metadata block ("StreamTitle='Artist - Song';StreamUrl='...';"), as
// readable text; none when the block names no title.
std::optional<std::string> icy_stream_title(std::string_view metadata);

// A title from a stream as text fit to show and log: UTF-8 as it is, anything else read as
// Latin-1 (as many stations send it), control characters as spaces, no spaces at either end.
std::string readable_title(std::string_view raw);

}  // namespace host_files
