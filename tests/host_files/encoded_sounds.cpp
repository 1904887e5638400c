/*
 * Makes short test recordings, has ffmpeg encode them, and reads them back through the decoder so
 * that tests can compare where the bursts fall. A WAV from write_bursts can go through encode into
 * another format; decode_all or decode_through_pipe then collects the decoded values, and
 * burst_onsets turns those into positions. The pipe variant swaps the whole process's standard
 * input while it runs, so nothing else may read that input meanwhile.
 */
#include "encoded_sounds.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <numbers>
#include <stdexcept>
#include <thread>

#include "host_files/sound_file_decoder.h"
#include "support/child_process.h"
#include "support/test_files.h"
#include "support/test_recordings.h"

namespace host_files_testing {

void write_bursts(const std::string& path, int rate_hz, int channels, double seconds,
                  const std::vector<double>& starts_s) {
  const auto frames = static_cast<std::size_t>(std::lround(seconds * rate_hz));
  std::vector<float> samples(frames * static_cast<std::size_t>(channels), 0.0F);
  for (const double start_s : starts_s) {
    const auto first = static_cast<std::size_t>(std::lround(start_s * rate_hz));
    const auto count = static_cast<std::size_t>(std::lround(BurstSeconds * rate_hz));
    // A burst that runs past the end is cut there. At 44100 Hz a whole one is 0.4 * 44100 = 17640
    // frames, and its sine starts from phase zero.
    for (std::size_t at = 0; at < count && first + at < frames; ++at) {
      const double t = static_cast<double>(at) / rate_hz;
      const auto value = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * t));
      for (int channel = 0; channel < channels; ++channel) {
        samples[(first + at) * static_cast<std::size_t>(channels) +
                static_cast<std::size_t>(channel)] = value;
      }
    }
  }
  testing_support::write_bytes(path,
                               testing_support::wav_file(testing_support::pcm16_data(samples),
                                                         static_cast<std::uint16_t>(channels),
                                                         static_cast<std::uint32_t>(rate_hz), 16));
}

bool encode(const std::string& input, const std::vector<std::string>& codec,
            const std::string& output) {
  std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel",
                                        "error",  "-y",       "-i",           input};
  // ffmpeg applies options to the file named after them, so these must stand between the input and
  // the output.
  arguments.insert(arguments.end(), codec.begin(), codec.end());
  arguments.push_back(output);
  return testing_support::have_programs({"ffmpeg"}) && testing_support::run_program(arguments) == 0;
}

Decoded decode_all(const std::string& source, const host_files::DecodeOptions& options) {
  Decoded decoded;
  auto decoder = host_files::SoundFileDecoder::open(source, options);
  if (!decoder) {
    decoded.failure = decoder.error();
    return decoded;
  }
  decoded.opened = true;
  decoded.live = decoder->live();
  decoded.duration_s = decoder->duration_s();
  std::vector<float> chunk(4096);
  while (true) {
    const auto read = decoder->read_values(chunk);
    if (!read) {
      // Values read before the failure are kept, and `opened` stays true, which tells a failure
      // midway from one at opening.
      decoded.failure = read.error();
      return decoded;
    }
    if (*read == 0) {
      return decoded;
    }
    decoded.values.insert(decoded.values.end(), chunk.begin(),
                          chunk.begin() + static_cast<std::ptrdiff_t>(*read));
  }
}

Decoded decode_through_pipe(std::span<const std::uint8_t> bytes,
                            const host_files::DecodeOptions& options) {
  // A decoder that stops reading early leaves the writer with a closed pipe: an error, not a
  // signal.
  std::signal(SIGPIPE, SIG_IGN);
  int ends[2];
  if (::pipe(ends) != 0) {
    throw std::runtime_error("no pipe");
  }
  const int saved_input = ::dup(STDIN_FILENO);
  ::dup2(ends[0], STDIN_FILENO);
  ::close(ends[0]);
  // A pipe holds only a limited amount, so writing it all before decoding could block for good.
  // Closing the write end lets the decoder see the end of the input.
  std::thread writer([&bytes, fd = ends[1]] {
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t written = ::write(fd, bytes.data() + at, bytes.size() - at);
      if (written <= 0) {
        break;
      }
      at += static_cast<std::size_t>(written);
    }
    ::close(fd);
  });
  Decoded decoded = decode_all("-", options);
  ::dup2(saved_input, STDIN_FILENO);  // the pipe's last reader gone: the writer stops
  ::close(saved_input);
  // Joining before standard input is restored could hang: a writer blocked on a full pipe wakes
  // only once the read end is closed.
  writer.join();
  return decoded;
}

std::vector<long> burst_onsets(std::span<const float> values) {
  constexpr float Level = 0.1F;
  constexpr long QuietBefore = 614;  // a tenth of a second at the card's rate
  std::vector<long> onsets;
  // Starts as if silence came before, so that a burst at sample 0 counts.
  long quiet = QuietBefore;
  for (std::size_t at = 0; at < values.size(); ++at) {
    if (std::fabs(values[at]) > Level) {
      // The sine dips below the level at each zero crossing, but only for a few values. After 613
      // quiet values a loud one still belongs to the same burst; after 614 it begins a new one.
      if (quiet >= QuietBefore) {
        onsets.push_back(static_cast<long>(at));
      }
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return onsets;
}

}  // namespace host_files_testing
