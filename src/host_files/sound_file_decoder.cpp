/*
 * Decodes a sound file through libsndfile into mono values at CardRateHz, handed out as card bytes
 * or as floats. open checks the header and settles which of two paths every later read takes: the
 * file's raw bytes, when they are card samples already, or refill, which mixes down, resamples,
 * applies the gain and queues the result in pending. read_into serves both public reads, draining
 * pending before it asks for more. Both draw on the one State, so what one read takes is gone for
 * the next.
 */
#include "host_files/sound_file_decoder.h"

#include <sndfile.h>
#include <soxr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>

#include "host_files/sample_format.h"

namespace host_files {

namespace {

using Decoded = common::Result<std::vector<std::uint8_t>>;
using Read = common::Result<std::size_t>;

// unique_ptr calls this only for a handle that is not null, so a failed open never reaches
// sf_close.
struct SoundFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

struct ResamplerDeleter {
  void operator()(soxr* resampler) const { soxr_delete(resampler); }
};
using Resampler = std::unique_ptr<soxr, ResamplerDeleter>;

// Floats of the file read at once, whatever its channel count.
constexpr std::size_t ChunkValues = 65'536;

// Puts a comma before each digit that has a multiple of three digits left from it on: 768000 gets
// one at index 3 and becomes 768,000. The test for '-' keeps -768000 from turning into -,768,000.
std::string grouped(int value) {
  const std::string digits = std::to_string(value);
  std::string text;
  for (std::size_t at = 0; at < digits.size(); ++at) {
    if (at > 0 && (digits.size() - at) % 3 == 0 && digits[at - 1] != '-') {
      text += ',';
    }
    text += digits[at];
  }
  return text;
}

}  // namespace

// Everything carried from one read to the next. The file and the resampler release themselves with
// it, also on each early return from open. A decoder that has been moved from holds no State and
// must not be read.
struct SoundFileDecoder::State {
  std::string path;
  SoundFile file;
  SF_INFO info{};
  // The card's own form at unit gain: its bytes are the samples, with no conversion at all.
  bool card_form = false;
  float gain = 1.0F;
  Resampler resampler;  // none: the file is at the card's rate already
  // Output values per input frame, 0.128 for a 48,000 Hz file. It only sizes the output buffer;
  // the resampler works from the rates themselves.
  double ratio = 1.0;
  // Interleaved samples as read, one chunk of them; this and mono stay empty for a card-form file.
  std::vector<float> frames;
  std::vector<float> mono;
  std::vector<float> resampled;
  // Values at the card's rate, gain applied, made and not yet handed out.
  std::vector<float> pending;
  std::size_t pending_taken = 0;
  // Set once the file has given its last frame and the resampler is flushed. pending may still
  // hold values then, so read_into looks there first.
  bool ended = false;
  // Frames read so far, and whether the header's count of them is exact, so that a file cut
  // short (a truncated FLAC, standard input closed early) is told from one that ends.
  sf_count_t frames_read = 0;
  bool exact_length = false;

  // Counts in the file's own frames, not in output samples, so resampling does not disturb the
  // comparison.
  std::optional<std::string> check_length() const {
    if (!exact_length || frames_read >= info.frames) {
      return std::nullopt;
    }
    return "the sound file " + path + " is cut short: it announces " + std::to_string(info.frames) +
           " frames and holds " + std::to_string(frames_read);
  }

  std::string decode_failure() const {
    return "cannot decode the sound file " + path + ": " + sf_strerror(file.get());
  }

  // The gain comes last and nothing is clipped here: byte output is clipped in to_card_sample,
  // while float output may exceed full scale.
  void append_values(std::span<const float> values) {
    for (const float value : values) {
      pending.push_back(value * gain);
    }
  }

  // `values` empty: the end, which flushes what the resampler still holds.
  void convert(std::span<const float> values) {
    if (!resampler) {
      append_values(values);
      return;
    }
    const bool flushing = values.empty();
    // The expected output plus a margin: 65,536 mono frames at 48,000 Hz give 8,389 + 4,096
    // values. Output that does not fit is fetched by another turn of the loop or by a later call.
    resampled.resize(
        static_cast<std::size_t>(std::ceil(static_cast<double>(values.size()) * ratio)) + 4096);
    while (true) {
      std::size_t used = 0;
      std::size_t made = 0;
      // A null input tells soxr that the input is over, so it must be passed only at the very end
      // of the file.
      soxr_process(resampler.get(), flushing ? nullptr : values.data(), values.size(), &used,
                   resampled.data(), resampled.size(), &made);
      append_values(std::span(resampled).first(made));
      values = values.subspan(used);
      // Feeding stops when the input is used up, even if soxr still holds output; flushing has no
      // input to run out of and stops when nothing more comes.
      if (flushing ? made == 0 : values.empty()) {
        return;
      }
    }
  }

  // The next chunk of the file into `pending`; an empty `pending` after it is the end.
  std::optional<std::string> refill() {
    pending.clear();
    pending_taken = 0;
    const auto channels = static_cast<std::size_t>(info.channels);
    const auto wanted = static_cast<sf_count_t>(frames.size() / channels);
    const sf_count_t read = sf_readf_float(file.get(), frames.data(), wanted);
    if (read <= 0) {
      // A read of 0 can be a failure as well as the end, so the error is asked for first, then the
      // length, and only a file that passes both is flushed.
      if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        return decode_failure();
      }
      if (auto cut = check_length()) {
        return cut;
      }
      convert({});
      ended = true;
      return std::nullopt;
    }
    frames_read += read;
    const auto count = static_cast<std::size_t>(read);
    for (std::size_t frame = 0; frame < count; ++frame) {
      float sum = 0;
      for (std::size_t channel = 0; channel < channels; ++channel) {
        sum += frames[frame * channels + channel];
      }
      // The average, not the sum, keeps the mix within the channels' own range: 0.5 and -0.1 give
      // 0.2.
      mono[frame] = sum / static_cast<float>(channels);
    }
    convert(std::span(mono).first(count));
    return std::nullopt;
  }
};

SoundFileDecoder::SoundFileDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here, where State is complete, because the unique_ptr must be able to delete it.
SoundFileDecoder::SoundFileDecoder(SoundFileDecoder&&) noexcept = default;
SoundFileDecoder& SoundFileDecoder::operator=(SoundFileDecoder&&) noexcept = default;
SoundFileDecoder::~SoundFileDecoder() = default;

common::Result<SoundFileDecoder> SoundFileDecoder::open(const std::string& path, float gain) {
  using Opened = common::Result<SoundFileDecoder>;
  auto state = std::make_unique<State>();
  state->path = path;
  state->gain = gain;
  if (path == "-") {
    state->path = "standard input";
    // The final 0 leaves the descriptor open when libsndfile closes the file.
    state->file.reset(sf_open_fd(STDIN_FILENO, SFM_READ, &state->info, 0));
  } else {
    // A directory opens and then fails every read; say what it is instead.
    struct stat status {};
    // A stat that fails is passed over, so that sf_open gives the reason.
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      return Opened::failure("cannot read the sound file " + path + ": it is a directory");
    }
    state->file.reset(sf_open(path.c_str(), SFM_READ, &state->info));
  }
  const std::string& name = state->path;
  if (!state->file) {
    // There is no handle to ask after a failed open; null asks for libsndfile's last general
    // error.
    return Opened::failure("cannot read the sound file " + name + ": " + sf_strerror(nullptr));
  }
  const SF_INFO& info = state->info;
  if (info.channels < 1) {
    return Opened::failure("the sound file " + name + " has no channels");
  }
  if (info.samplerate < LowestFileRateHz || info.samplerate > HighestFileRateHz) {
    return Opened::failure("the sound file " + name + " declares " + grouped(info.samplerate) +
                           " Hz: a sound file holds " + grouped(LowestFileRateHz) + " to " +
                           grouped(HighestFileRateHz) + " Hz");
  }
  // Containers whose header counts the frames exactly; a compressed stream's count (MP3, Ogg)
  // can be an estimate.
  const int container = info.format & SF_FORMAT_TYPEMASK;
  state->exact_length =
      info.frames != SF_COUNT_MAX &&
      (container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX || container == SF_FORMAT_RF64 ||
       container == SF_FORMAT_W64 || container == SF_FORMAT_AIFF || container == SF_FORMAT_AU ||
       container == SF_FORMAT_CAF || container == SF_FORMAT_FLAC);
  // The gain must be exactly 1 because raw bytes bypass append_values, and with one channel of 8
  // bits a byte is also a frame, which frames_read relies on.
  state->card_form = gain == 1.0F && info.samplerate == CardRateHz && info.channels == 1 &&
                     (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_U8;
  // One channel is enough, since refill mixes down before it resamples.
  if (info.samplerate != CardRateHz) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    state->resampler.reset(
        soxr_create(info.samplerate, CardRateHz, 1, &error, &io, &quality, nullptr));
    if (error != nullptr) {
      return Opened::failure(name + ": cannot resample: " + error);
    }
    state->ratio = static_cast<double>(CardRateHz) / info.samplerate;
  }
  const auto channels = static_cast<std::size_t>(info.channels);
  // Whole frames only: six channels give 10,922 frames, or 65,532 floats. The minimum of 64 keeps
  // the chunk from shrinking to nothing at very high channel counts.
  const std::size_t chunk_frames = std::max<std::size_t>(ChunkValues / channels, 64);
  if (!state->card_form) {
    state->frames.resize(chunk_frames * channels);
    state->mono.resize(chunk_frames);
  }
  return SoundFileDecoder(std::move(state));
}

namespace {

// A card-form file's bytes as values, on libsndfile's scale.
void from_card_bytes(std::span<const std::uint8_t> bytes, float* values) {
  std::transform(bytes.begin(), bytes.end(), values, [](std::uint8_t sample) {
    return static_cast<float>(int{sample} - int{SilenceSample}) / 128.0F;
  });
}
// The unused pointer only selects the overload by output type, so that read_into can be written
// once for bytes and floats.
std::uint8_t from_value(float value, std::uint8_t* /*form*/) {
  return to_card_sample(value);
}
float from_value(float value, float* /*form*/) {
  return value;
}

}  // namespace

template <class Out>
Read SoundFileDecoder::read_into(std::span<Out> out) {
  State& state = *state_;
  std::size_t filled = 0;
  std::vector<std::uint8_t> raw;
  while (filled < out.size()) {
    if (state.pending_taken < state.pending.size()) {
      const std::size_t count =
          std::min(out.size() - filled, state.pending.size() - state.pending_taken);
      const float* values = state.pending.data() + state.pending_taken;
      for (std::size_t at = 0; at < count; ++at) {
        out[filled + at] = from_value(values[at], out.data());
      }
      state.pending_taken += count;
      filled += count;
      continue;
    }
    if (state.ended) {
      break;
    }
    if (state.card_form) {
      // Card samples are the file's bytes themselves; values go through a buffer.
      std::uint8_t* bytes = nullptr;
      if constexpr (std::is_same_v<Out, std::uint8_t>) {
        bytes = out.data() + filled;
      } else {
        raw.resize(out.size() - filled);
        bytes = raw.data();
      }
      const sf_count_t read =
          sf_read_raw(state.file.get(), bytes, static_cast<sf_count_t>(out.size() - filled));
      // A short raw read is no end; the loop asks again until this returns 0 or less.
      if (read <= 0) {
        if (sf_error(state.file.get()) != SF_ERR_NO_ERROR) {
          return Read::failure(state.decode_failure());
        }
        if (auto cut = state.check_length()) {
          return Read::failure(*cut);
        }
        state.ended = true;
        break;
      }
      state.frames_read += read;
      if constexpr (std::is_same_v<Out, float>) {
        from_card_bytes(std::span(raw).first(static_cast<std::size_t>(read)), out.data() + filled);
      }
      filled += static_cast<std::size_t>(read);
      continue;
    }
    // The resampler may hold back its first input and leave pending empty without ended being set;
    // the loop then simply refills again. On failure the count of values already written to out is
    // not reported.
    if (auto failure = state.refill()) {
      return Read::failure(*failure);
    }
  }
  return filled;
}

Read SoundFileDecoder::read(std::span<std::uint8_t> samples) {
  return read_into(samples);
}

Read SoundFileDecoder::read_values(std::span<float> values) {
  return read_into(values);
}

int SoundFileDecoder::file_rate_hz() const {
  return state_->info.samplerate;
}

double SoundFileDecoder::duration_s() const {
  const SF_INFO& info = state_->info;
  if (info.frames == SF_COUNT_MAX || info.frames < 0) {
    return -1;
  }
  // The divisor cannot be 0, since open refuses rates below LowestFileRateHz.
  return static_cast<double>(info.frames) / info.samplerate;
}

int SoundFileDecoder::file_channels() const {
  return state_->info.channels;
}

// Collects chunks until a read gives 0. A failure midway discards the samples gathered so far and
// returns only the message.
Decoded decode_audio_file(const std::string& path, float gain) {
  auto decoder = SoundFileDecoder::open(path, gain);
  if (!decoder) {
    return Decoded::failure(decoder.error());
  }
  std::vector<std::uint8_t> samples;
  std::vector<std::uint8_t> chunk(ChunkValues);
  while (true) {
    auto read = decoder->read(chunk);
    if (!read) {
      return Decoded::failure(read.error());
    }
    if (*read == 0) {
      return samples;
    }
    samples.insert(samples.end(), chunk.begin(),
                   chunk.begin() + static_cast<std::ptrdiff_t>(*read));
  }
}

}  // namespace host_files
