/*
 * Writes the card's bytes unchanged into a WAV file through libsndfile; failures after the file is
 * created go through report(), which prints the first alone, so a full disk costs the sound and
 * not the run.
 */
#include "host/audio/wav_file_output.h"

#include <sndfile.h>

namespace host {

common::Result<std::unique_ptr<WavFileOutput>> WavFileOutput::create(const std::string& path,
                                                                     std::ostream& problems) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(pc::EndpointSampleRateHz);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    return common::Result<std::unique_ptr<WavFileOutput>>::failure(
        "cannot create the sound file " + path + ": " + sf_strerror(nullptr));
  }
  return std::unique_ptr<WavFileOutput>(new WavFileOutput(file, path, problems));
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
  if (sf_close(file_) != SF_ERR_NO_ERROR) {
    report("cannot complete the file");
  }
  // The handle is gone after sf_close(); null turns a later write() or the destructor's finish()
  // into a no-op.
  file_ = nullptr;
}

void WavFileOutput::report(const std::string& what) {
  if (!reported_) {
    reported_ = true;
    problems_ << "quorvel: writing the sound file " << path_ << " failed: " << what << "\n";
  }
}

}  // namespace host
