#include "block_stream/wav_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace block_stream {

common::Result<kernels::PatternSamples> read_pattern_file(const std::string& path) {
  using PatternResult = common::Result<kernels::PatternSamples>;
  // A directory opens and then fails its reads; a device or a FIFO has no size to go by, so at
  // most one byte more than a pattern file is read to tell.
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    return PatternResult::failure(path + " is not a pattern file: it is a directory");
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) {
    return PatternResult::failure("cannot read " + path + ": " + std::strerror(errno));
  }
  std::vector<std::uint8_t> bytes(PatternFileBytes + 1);
  const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), file.get());
  if (std::ferror(file.get())) {
    return PatternResult::failure("cannot read " + path + ": " + std::strerror(errno));
  }
  if (read != PatternFileBytes) {
    const bool regular = ::fstat(fileno(file.get()), &status) == 0 && S_ISREG(status.st_mode);
    return PatternResult::failure(path + " is not a pattern file: it has " +
                                  (regular                   ? std::to_string(status.st_size)
                                   : read > PatternFileBytes ? "more"
                                                             : std::to_string(read)) +
                                  " bytes, a pattern file has exactly 18476");
  }
  kernels::PatternSamples samples;
  std::copy_n(bytes.begin() + PatternHeaderBytes, samples.size(), samples.begin());
  return samples;
}

}  // namespace block_stream
