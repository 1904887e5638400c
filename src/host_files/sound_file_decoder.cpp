/*
 * Turns a sound source into mono samples at the card's rate, a chunk at a time. Opening a decoder
 * sets up a stream and, where its rate differs from the card's, a resampler. Reads then pull:
 * read_into empties `pending` and calls refill when it runs dry, which takes one chunk from the
 * stream and passes it through convert and append_values. Values stay float until they are handed
 * out, so read and read_values share everything but the last step. A failure or the end is
 * recorded in the state and acted on only once `pending` is used up.
 */
#include "host_files/sound_file_decoder.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

#include "host_files/sample_format.h"

namespace host_files {

namespace {

using Decoded = common::Result<std::vector<std::uint8_t>>;
using Read = common::Result<std::size_t>;

struct ResamplerDeleter {
  void operator()(soxr* resampler) const { soxr_delete(resampler); }
};
using Resampler = std::unique_ptr<soxr, ResamplerDeleter>;

// Samples asked for at once by decode_audio_file.
constexpr std::size_t ChunkSamples = 65'536;

}  // namespace

struct SoundFileDecoder::State {
  std::unique_ptr<SoundStream> stream;
  float gain = 1.0F;
  int rate_hz = 0;      // of the values the resampler takes
  Resampler resampler;  // none: the source is at the card's rate already
  double ratio = 1.0;
  std::vector<float> resampled;
  // Values at the card's rate, gain applied, made and not yet handed out.
  std::vector<float> pending;
  std::size_t pending_taken = 0;
  bool ended = false;
  // Readable so far, or why the source cannot be read further: handed out once the values
  // before it are.
  common::Result<void> readable;

  // Also run when the stream changes its rate, so the old resampler goes first: at the card's rate
  // none may be left, since convert takes its absence to mean a plain copy.
  common::Result<void> start_resampler(int rate) {
    resampler.reset();
    rate_hz = rate;
    if (rate == CardRateHz) {
      return {};
    }
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    resampler.reset(soxr_create(rate, CardRateHz, 1, &error, &io, &quality, nullptr));
    if (error != nullptr) {
      return common::Failure{stream->name() + ": cannot resample: " + error};
    }
    // Output values per input value: 48000 Hz gives 6144 / 48000 = 0.128.
    ratio = static_cast<double>(CardRateHz) / rate;
    return {};
  }

  // Adds after what is there, because one refill may call this several times: for each round of
  // convert, and for both sides of a rate change.
  void append_values(std::span<const float> values) {
    const std::size_t start = pending.size();
    pending.resize(start + values.size());
    std::transform(values.begin(), values.end(),
                   pending.begin() + static_cast<std::ptrdiff_t>(start),
                   [scale = gain](float value) { return value * scale; });
  }

  // `values` empty: the end, which flushes what the resampler still holds.
  void convert(std::span<const float> values) {
    if (!resampler) {
      append_values(values);
      return;
    }
    const bool flushing = values.empty();
    // Room for what these values should yield, and 4096 more for what the resampler held back:
    // 1024 values at 48000 Hz give 132 + 4096. Output beyond that takes another round of the loop.
    resampled.resize(
        static_cast<std::size_t>(std::ceil(static_cast<double>(values.size()) * ratio)) + 4096);
    while (true) {
      std::size_t used = 0;
      std::size_t made = 0;
      soxr_process(resampler.get(), flushing ? nullptr : values.data(), values.size(), &used,
                   resampled.data(), resampled.size(), &made);
      append_values(std::span(resampled).first(made));
      values = values.subspan(used);
      // A flush is over when a round makes nothing; otherwise the call is done once all input is
      // used, even if the resampler keeps some of it back.
      if (flushing ? made == 0 : values.empty()) {
        return;
      }
    }
  }

  // The next chunk of the source into `pending`: empty after it at the end or a failure.
  void refill() {
    // Nothing is lost here only because read_into calls refill after every pending value has been
    // taken.
    pending.clear();
    pending_taken = 0;
    auto chunk = stream->next();
    if (!chunk) {
      convert({});  // the samples before a failure are as good as any
      readable = chunk.failure();
      return;
    }
    if (chunk->mono.empty()) {
      convert({});
      ended = true;
      return;
    }
    if (chunk->rate_hz != rate_hz) {
      // A stream that changes its rate: what the old rate made first, then on at the new one.
      convert({});
      readable = start_resampler(chunk->rate_hz);
      if (!readable) {
        return;
      }
    }
    convert(chunk->mono);
  }
};

SoundFileDecoder::SoundFileDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
SoundFileDecoder::SoundFileDecoder(SoundFileDecoder&&) noexcept = default;
SoundFileDecoder& SoundFileDecoder::operator=(SoundFileDecoder&&) noexcept = default;
SoundFileDecoder::~SoundFileDecoder() = default;

common::Result<SoundFileDecoder> SoundFileDecoder::open(const std::string& source, float gain) {
  DecodeOptions options;
  options.gain = gain;
  return open(source, options);
}

common::Result<SoundFileDecoder> SoundFileDecoder::open(const std::string& source,
                                                        const DecodeOptions& options) {
  auto stream = SoundStream::open(source, options);
  if (!stream) {
    return stream.failure();
  }
  auto state = std::make_unique<State>();
  // The stream must be in place before start_resampler, which uses its name in a failure message.
  state->stream = std::move(*stream);
  state->gain = options.gain;
  if (auto started = state->start_resampler(state->stream->rate_hz()); !started) {
    return started.failure();
  }
  return SoundFileDecoder(std::move(state));
}

namespace {

// The overloads let read_into serve both outputs: bytes are rounded and clipped, floats are copied
// unchanged.
void take_values(std::span<const float> values, std::span<std::uint8_t> out) {
  to_card_samples(values, out);
}
void take_values(std::span<const float> values, std::span<float> out) {
  std::copy(values.begin(), values.end(), out.begin());
}

}  // namespace

template <class Out>
Read SoundFileDecoder::read_into(std::span<Out> out) {
  State& state = *state_;
  std::size_t filled = 0;
  while (filled < out.size()) {
    if (state.pending_taken < state.pending.size()) {
      const std::size_t count =
          std::min(out.size() - filled, state.pending.size() - state.pending_taken);
      take_values(std::span(state.pending).subspan(state.pending_taken, count),
                  out.subspan(filled, count));
      state.pending_taken += count;
      filled += count;
      continue;
    }
    if (!state.readable) {
      // Samples already filled are returned first; `readable` stays failed, so the next call
      // reports it.
      if (filled > 0) {
        break;
      }
      return state.readable.failure();
    }
    if (state.ended) {
      break;
    }
    // May leave `pending` empty while the resampler is still filling; the loop then simply goes
    // round again.
    state.refill();
  }
  return filled;
}

Read SoundFileDecoder::read(std::span<std::uint8_t> samples) {
  return read_into(samples);
}

Read SoundFileDecoder::read_values(std::span<float> values) {
  return read_into(values);
}

// The rate found at opening, even if the stream changes it later.
int SoundFileDecoder::file_rate_hz() const {
  return state_->stream->rate_hz();
}

double SoundFileDecoder::duration_s() const {
  return state_->stream->duration_s();
}

int SoundFileDecoder::file_channels() const {
  return state_->stream->channels();
}

bool SoundFileDecoder::live() const {
  return state_->stream->live();
}

// A failure partway returns only the failure; the samples gathered until then are dropped.
Decoded decode_audio_file(const std::string& path, float gain) {
  auto decoder = SoundFileDecoder::open(path, gain);
  if (!decoder) {
    return decoder.failure();
  }
  std::vector<std::uint8_t> samples;
  std::vector<std::uint8_t> chunk(ChunkSamples);
  while (true) {
    auto read = decoder->read(chunk);
    if (!read) {
      return read.failure();
    }
    // `chunk` is never empty, so 0 can only mean the end.
    if (*read == 0) {
      return samples;
    }
    samples.insert(samples.end(), chunk.begin(),
                   chunk.begin() + static_cast<std::ptrdiff_t>(*read));
  }
}

}  // namespace host_files
