/*
 * Reads a sound file into the card's unsigned 8-bit mono samples. decode_audio_file takes up to
 * 4,096 frames at a time, averages their channels and passes them to a RateConverter, which
 * resamples where the rates differ and appends the converted bytes to one growing vector. After
 * the last chunk an empty span must follow, as the resampler holds back samples until it is told
 * that the input has ended.
 */
#include "host/audio/audio_file_decoder.h"

#include <sndfile.h>
#include <soxr.h>

#include <cmath>
#include <memory>
#include <span>

#include "host/audio/sample_format.h"
#include "pc/audio_endpoint.h"

namespace host {

namespace {

using Decoded = common::Result<std::vector<std::uint8_t>>;

struct SoundFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

struct ResamplerDeleter {
  void operator()(soxr* resampler) const { soxr_delete(resampler); }
};
using Resampler = std::unique_ptr<soxr, ResamplerDeleter>;

constexpr std::size_t ChunkFrames = 4096;

void append_card_samples(std::span<const float> mono, std::vector<std::uint8_t>& out) {
  for (const float value : mono) {
    out.push_back(to_card_sample(value));
  }
}

// Mono at the file's rate to mono at the card's rate, chunk by chunk.
class RateConverter {
 public:
  static common::Result<RateConverter> create(int file_rate) {
    // Equal rates need no resampler; the null pointer makes convert() skip resampling, and the
    // final flush then adds nothing.
    if (file_rate == static_cast<int>(pc::EndpointSampleRateHz)) {
      return RateConverter(nullptr, 1.0);
    }
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    Resampler resampler(
        soxr_create(file_rate, pc::EndpointSampleRateHz, 1, &error, &io, &quality, nullptr));
    if (error != nullptr) {
      return common::Result<RateConverter>::failure(std::string("cannot resample: ") + error);
    }
    return RateConverter(std::move(resampler),
                         static_cast<double>(pc::EndpointSampleRateHz) / file_rate);
  }

  // `mono` empty: the end, which flushes what the resampler still holds.
  void convert(std::span<const float> mono, std::vector<std::uint8_t>& out) {
    if (!resampler_) {
      append_card_samples(mono, out);
      return;
    }
    const bool flushing = mono.empty();
    // Room for the expected output plus 4,096 spare: at ratio 0.5 a full chunk gets 2,048 + 4,096
    // = 6,144 floats, and a flush gets 4,096.
    output_.resize(static_cast<std::size_t>(std::ceil(static_cast<double>(mono.size()) * ratio_)) +
                   ChunkFrames);
    while (true) {
      std::size_t used = 0;
      std::size_t made = 0;
      // A null input pointer tells soxr that no more input will come.
      soxr_process(resampler_.get(), flushing ? nullptr : mono.data(), mono.size(), &used,
                   output_.data(), output_.size(), &made);
      append_card_samples(std::span(output_).first(made), out);
      mono = mono.subspan(used);
      // Feeding ends once the input is used up, but a flush has no input to count and goes on
      // until a pass makes nothing.
      if (flushing ? made == 0 : mono.empty()) {
        return;
      }
    }
  }

 private:
  RateConverter(Resampler resampler, double ratio)
      : resampler_(std::move(resampler)), ratio_(ratio) {}

  Resampler resampler_;  // none: the file is at the card's rate already
  double ratio_;
  std::vector<float> output_;
};

}  // namespace

Decoded decode_audio_file(const std::string& path) {
  SF_INFO info{};
  SoundFile file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) {
    // No handle exists after a failed open; a null argument asks libsndfile for that failure's
    // text.
    return Decoded::failure("cannot read the sound file " + path + ": " + sf_strerror(nullptr));
  }
  if (info.channels < 1 || info.samplerate < 1) {
    return Decoded::failure("the sound file " + path + " has no channels or no sample rate");
  }
  common::Result<RateConverter> converter = RateConverter::create(info.samplerate);
  if (!converter) {
    return Decoded::failure(path + ": " + converter.error());
  }

  const auto channels = static_cast<std::size_t>(info.channels);
  std::vector<float> frames(ChunkFrames * channels);
  std::vector<float> mono(ChunkFrames);
  std::vector<std::uint8_t> samples;
  while (true) {
    const sf_count_t read = sf_readf_float(file.get(), frames.data(), ChunkFrames);
    // Zero or less ends the loop for end of file and error alike; sf_error tells them apart below.
    // The check also keeps an empty span, which means flush, from reaching convert() early.
    if (read <= 0) {
      break;
    }
    const auto count = static_cast<std::size_t>(read);
    for (std::size_t frame = 0; frame < count; ++frame) {
      float sum = 0;
      for (std::size_t channel = 0; channel < channels; ++channel) {
        sum += frames[frame * channels + channel];
      }
      // Averaging keeps the result within the range of the channels: 0.5 and -0.1 give 0.2.
      mono[frame] = sum / static_cast<float>(channels);
    }
    converter->convert(std::span(mono).first(count), samples);
  }
  if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
    return Decoded::failure("cannot decode the sound file " + path + ": " +
                            sf_strerror(file.get()));
  }
  converter->convert({}, samples);
  return samples;
}

}  // namespace host
