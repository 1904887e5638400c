/*
 * Passes the samples to block_stream's writer and turns the error number it returns into a
 * one-line failure, with `replace` choosing the placement.
 */
#include "pattern_tools/pattern_file.h"

#include <cerrno>
#include <cstring>

#include "block_stream/wav_files.h"

namespace pattern_tools {

common::Result<void> write_pattern_file(const std::string& path,
                                        const kernels::PatternSamples& samples, bool replace) {
  const int error = block_stream::write_pattern_file(
      path, samples, replace ? common::Placement::Replace : common::Placement::KeepExisting);
  // With `replace` set, EEXIST gets the general text below, since advising --force would be no
  // help.
  if (error == EEXIST && !replace) {
    return common::Failure{path + " exists; --force replaces it"};
  }
  if (error != 0) {
    return common::Failure{"cannot write " + path + ": " + std::strerror(error)};
  }
  return {};
}

}  // namespace pattern_tools
