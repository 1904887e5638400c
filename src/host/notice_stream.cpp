/*
 * Cuts what is written to the stream into lines: both streambuf entry points feed put() under one
 * mutex, and put() gathers characters until a newline completes the line.
 */
#include "host/notice_stream.h"

namespace host {

NoticeStream::NoticeStream(std::function<void(const std::string&)> on_line)
    : std::ostream(nullptr), buffer_(std::move(on_line)) {
  rdbuf(&buffer_);
}

NoticeStream::LineBuffer::int_type NoticeStream::LineBuffer::overflow(int_type character) {
  if (!traits_type::eq_int_type(character, traits_type::eof())) {
    const std::lock_guard lock(mutex_);
    put(traits_type::to_char_type(character));
  }
  return traits_type::not_eof(character);
}

std::streamsize NoticeStream::LineBuffer::xsputn(const char* characters, std::streamsize count) {
  const std::lock_guard lock(mutex_);
  for (std::streamsize i = 0; i < count; ++i) {
    put(characters[i]);
  }
  return count;
}

void NoticeStream::LineBuffer::put(char character) {
  if (character != '\n') {
    line_.push_back(character);
    return;
  }
  // Runs with mutex_ held, so the callback must not write to this stream.
  on_line_(line_);
  line_.clear();
}

}  // namespace host
