#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/result.h"
#include "kernels/kernel_types.h"

namespace watch {

// The sound of each detection kept as a file in one directory: the 3 seconds where the pattern
// lies, as a pattern file (the WAV a recorded pattern is), so that it can be heard, checked or
// taken as a pattern. The directory holds at most `limit` sound files; beyond it none is
// written (said once) until some are taken away. A name in use is never replaced.
class CheckFiles {
 public:
  using Log = std::function<void(const std::string&)>;

  // An error when `directory` is not a directory this process can write in.
  static common::Result<std::unique_ptr<CheckFiles>> create(std::string directory,
                                                            std::size_t limit, Log log);

  // Writes `samples` as SOURCE_PATTERN_WHEN.wav (`when` a time or a position in the source's
  // sound, as the event gives it); the file's path, or none when it was not written (said in
  // one line). Safe from any thread.
  std::optional<std::string> write(const std::string& source, const std::string& pattern,
                                   const std::string& when, const kernels::PatternSamples& samples);

  const std::string& directory() const { return directory_; }

 private:
  CheckFiles(std::string directory, std::size_t limit, Log log)
      : directory_(std::move(directory)), limit_(limit), log_(std::move(log)) {}
  std::size_t files_held() const;

  const std::string directory_;
  const std::size_t limit_;
  Log log_;
  std::mutex mutex_;      // one file at a time, so the count holds
  bool full_ = false;     // at the limit, said
  bool failing_ = false;  // the last write failed, said
};

}  // namespace watch
