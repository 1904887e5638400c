#include "host/audio/wav_file_output.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

common::Result<std::unique_ptr<WavFileOutput>> WavFileOutput::create(const std::string& path,
                                                                     std::ostream& problems) {
  using Created = common::Result<std::unique_ptr<WavFileOutput>>;
  const std::string cannot = "cannot create the sound file " + path + ": ";
  // A WAV file gets its sizes written into its header at the end, so it cannot go to a FIFO;
  // opened without blocking, a FIFO with no reader fails at once instead of waiting for one.
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  struct stat status {};
  if (descriptor < 0 && errno != ENXIO) {
    return Created::failure(cannot + std::strerror(errno));
  }
  if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || S_ISFIFO(status.st_mode) ||
      S_ISSOCK(status.st_mode)) {
    if (descriptor >= 0) {
      ::close(descriptor);
    }
    return Created::failure(cannot + "a FIFO cannot take a WAV file, whose header is written last");
  }
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  SF_INFO info{};
  info.samplerate = static_cast<int>(pc::EndpointSampleRateHz);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
  SNDFILE* file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
  if (file == nullptr) {
    ::close(descriptor);
    return Created::failure(cannot + sf_strerror(nullptr));
  }
  return std::unique_ptr<WavFileOutput>(new WavFileOutput(file, descriptor, path, problems));
}

std::size_t WavFileOutput::write(std::span<const std::uint8_t> samples) {
  if (file_ != nullptr && !samples.empty()) {
    // The file's samples are the card's bytes as they are.
    const auto length = static_cast<sf_count_t>(samples.size());
    // A sample is one byte, so the byte count libsndfile returns compares directly with the number
    // of samples.
    if (sf_write_raw(file_, samples.data(), length) != length) {
      report(sf_strerror(file_));
    }
  }
  return samples.size();
}

void WavFileOutput::finish() {
  if (file_ == nullptr) {
    return;
  }
  if (const int closed = sf_close(file_); closed != SF_ERR_NO_ERROR) {
    report(std::string("cannot complete the file: ") + sf_error_number(closed));
  }
  if (::close(descriptor_) != 0) {
    report(std::strerror(errno));
  }
  file_ = nullptr;
}

void WavFileOutput::report(const std::string& what) {
  if (!reported_) {
    reported_ = true;
    problems_ << "quorvel: writing the sound file " << path_ << " failed: " << what << "\n";
  }
}

}  // namespace host
