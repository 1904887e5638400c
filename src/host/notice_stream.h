#pragma once

#include <functional>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace host {

// An output stream that hands every whole line written to it to `on_line` as soon as the line
// is complete, so that what the audio endpoints have to say during a run reaches the person
// then, not at the end. Lines may come from any thread; each is handed on whole.
class NoticeStream : public std::ostream {
 public:
  explicit NoticeStream(std::function<void(const std::string&)> on_line);
  NoticeStream(const NoticeStream&) = delete;
  NoticeStream& operator=(const NoticeStream&) = delete;

 private:
  class LineBuffer : public std::streambuf {
   public:
    explicit LineBuffer(std::function<void(const std::string&)> on_line)
        : on_line_(std::move(on_line)) {}

   protected:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char* characters, std::streamsize count) override;

   private:
    void put(char character);

    std::function<void(const std::string&)> on_line_;
    std::mutex mutex_;
    std::string line_;
  };

  LineBuffer buffer_;
};

}  // namespace host
