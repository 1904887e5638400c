#include "host_files/sound_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/dict.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "host_files/declared_length.h"
#include "host_files/descriptor_input.h"
#include "host_files/stream_title.h"

namespace host_files {

namespace {

using Next = common::Result<SoundStream::Chunk>;

// The containers read: sound formats, and those that radio streams and HLS segments come in. A
// source that looks like anything else (an image, a subtitle, a playlist of local files) is not
// a sound file here, and its demuxer never runs.
constexpr const char* SoundFormats =
    "aac,ac3,aiff,amr,ape,asf,au,caf,dts,eac3,flac,hls,loas,matroska,mov,mp3,mpc,mpc8,mpegts,ogg,"
    "tta,voc,w64,wav,wv";
// What a network source may open: the stream itself, an HLS playlist's segments and keys.
constexpr const char* NetworkProtocols = "http,https,tcp,tls,crypto";
// Packets that fail to decode before the first good frame (a stream joined mid-frame, a file
// with damage at its start) are passed over, up to this many.
constexpr int MostFailuresBeforeSound = 20;

// The last error libavformat or libavcodec logged on this thread: often more telling than the
// error code ("moov atom not found"). Nothing of theirs reaches standard error.
thread_local std::string last_logged_error;

void keep_logged_error(void* /*context*/, int level, const char* format, va_list arguments) {
  if (level > AV_LOG_ERROR) {
    return;
  }
  char line[256];
  std::vsnprintf(line, sizeof line, format, arguments);
  last_logged_error = readable_title(line);
}

void take_over_logging() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(keep_logged_error); });
}

std::string error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// A file whose bytes no sound demuxer takes: what Quorvel reads, and what to do with it.
constexpr const char* NotSoundFormat =
    "it is in no sound format Quorvel reads (WAV, FLAC, Ogg, Opus, MP3, AAC and more); a sound "
    "in another can be converted to one of them, with ffmpeg for instance";

// The decoder's own words, to follow what Quorvel says where they tell more than that the
// bytes are wrong ("moov atom not found"); its words for any bad input add nothing.
std::string decoder_detail(const std::string& text) {
  for (const int generic :
       {AVERROR_INVALIDDATA, AVERROR(EINVAL), AVERROR(ENOMEM), AVERROR(EIO), AVERROR_EOF}) {
    if (text == error_text(generic)) {
      return "";
    }
  }
  if (text.empty() || text.starts_with("Format not on whitelist")) {
    return "";
  }
  return " (the decoder says: " + text + ")";
}

std::string grouped(long value) {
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

// A URL as messages show it: a password in it replaced.
std::string shown_url(const std::string& url) {
  const std::size_t authority = url.find("://");
  if (authority == std::string::npos) {
    return url;
  }
  const std::size_t start = authority + 3;
  const std::size_t end = std::min(url.find('/', start), url.size());
  const std::size_t at = url.rfind('@', end);
  if (at == std::string::npos || at < start) {
    return url;
  }
  const std::size_t colon = url.find(':', start);
  if (colon == std::string::npos || colon > at) {
    return url;
  }
  return url.substr(0, colon) + ":***" + url.substr(at);
}

template <class Sample>
float full_scale(Sample sample) {
  if constexpr (std::is_same_v<Sample, std::uint8_t>) {
    return static_cast<float>(int{sample} - 128) * (1.0F / 128);
  } else if constexpr (std::is_same_v<Sample, std::int16_t>) {
    return static_cast<float>(sample) * (1.0F / 32768);
  } else if constexpr (std::is_same_v<Sample, std::int32_t>) {
    return static_cast<float>(sample) * (1.0F / 2147483648.0F);
  } else if constexpr (std::is_same_v<Sample, std::int64_t>) {
    return static_cast<float>(static_cast<double>(sample) * (1.0 / 9223372036854775808.0));
  } else {
    return static_cast<float>(sample);
  }
}

// The mean of the channels of each sample frame, on the scale where full scale is 1.
template <class Sample>
void mix_down(const AVFrame& frame, bool planar, std::vector<float>& mono) {
  const auto count = static_cast<std::size_t>(frame.nb_samples);
  const auto channels = static_cast<std::size_t>(frame.ch_layout.nb_channels);
  mono.assign(count, 0.0F);
  for (std::size_t channel = 0; channel < channels; ++channel) {
    const auto* plane = reinterpret_cast<const Sample*>(frame.extended_data[planar ? channel : 0]);
    const std::size_t step = planar ? 1 : channels;
    const std::size_t first = planar ? 0 : channel;
    for (std::size_t at = 0; at < count; ++at) {
      mono[at] += full_scale(plane[first + at * step]);
    }
  }
  if (channels > 1) {
    for (float& value : mono) {
      value /= static_cast<float>(channels);
    }
  }
}

bool mix_down(const AVFrame& frame, std::vector<float>& mono) {
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
      mix_down<std::uint8_t>(frame, planar, mono);
      return true;
    case AV_SAMPLE_FMT_S16:
      mix_down<std::int16_t>(frame, planar, mono);
      return true;
    case AV_SAMPLE_FMT_S32:
      mix_down<std::int32_t>(frame, planar, mono);
      return true;
    case AV_SAMPLE_FMT_S64:
      mix_down<std::int64_t>(frame, planar, mono);
      return true;
    case AV_SAMPLE_FMT_FLT:
      mix_down<float>(frame, planar, mono);
      return true;
    case AV_SAMPLE_FMT_DBL:
      mix_down<double>(frame, planar, mono);
      return true;
    default:
      return false;
  }
}

struct FormatCloser {
  void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct CodecFreer {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct PacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

}  // namespace

bool is_network_source(const std::string& source) {
  return source.starts_with("http://") || source.starts_with("https://");
}

namespace {

constexpr std::string_view DevicePrefix = "device:";

// The capture drivers a device name is tried with, in this order: a sound server's source,
// then an ALSA device.
constexpr const char* CaptureDrivers[] = {"pulse", "alsa"};

}  // namespace

struct SoundStream::State {
  std::string name;
  std::string described;  // "the sound file NAME" or "the stream NAME"
  DecodeOptions options;
  bool network = false;
  bool device = false;                     // device:NAME, a capture device
  std::unique_ptr<DescriptorInput> input;  // none for a network source or a device
  std::unique_ptr<AVFormatContext, FormatCloser> format;
  std::unique_ptr<AVCodecContext, CodecFreer> codec;
  std::unique_ptr<AVPacket, PacketFreer> packet{av_packet_alloc()};
  std::unique_ptr<AVFrame, FrameFreer> frame{av_frame_alloc()};
  decltype(AVFormatContext::io_open) default_io_open = nullptr;
  std::optional<std::string> refused_url;  // what a local source tried to open besides itself
  AVStream* stream = nullptr;
  int rate_hz = 0;
  int channels = 0;
  double duration_s = -1;

  // Samples per channel the source announces, the encoder's delay and padding included, and
  // those decoded and those trimmed off as the source asked.
  std::optional<std::int64_t> announced;
  std::int64_t held = 0;
  std::int64_t trimmed = 0;
  bool check_ogg_end = false;
  // A stream of bare frames (MP3, ADTS AAC) whose parser drops a frame cut short: where its last
  // whole packet ended, to see whether another frame began after it.
  bool check_frame_end = false;
  std::int64_t packets_end = -1;
  std::vector<std::uint8_t> last_packet_start;  // an MP3's last frame header
  std::size_t last_packet_bytes = 0;
  // The announced count is exact, so the sound ends there: a writer that keeps a pipe open
  // after the last sample is not waited for.
  bool ends_at_announced = false;
  // Where a WAV's recording ends in its bytes: what a FIFO's next writer wrote follows it.
  std::optional<std::int64_t> recording_bytes;

  bool decoded_any = false;
  int failures_before_sound = 0;
  // The last packet did not decode; whether that is damage or a cut shows at the next read.
  std::optional<std::string> decode_error;
  bool draining = false;
  common::Result<void> readable;  // once failed, failed for good
  std::vector<float> mono;

  std::string icy_packet;
  std::string title;

  static int interrupt(void* opaque) {
    const auto& state = *static_cast<const State*>(opaque);
    return state.options.interrupted && state.options.interrupted() ? 1 : 0;
  }

  // Every further input a demuxer opens: for a network source over the allowed protocols with
  // TLS verified and the stall timeout; for a path, none at all, so that a file can never make
  // the decoder read another file or a URL.
  static int open_nested(AVFormatContext* format, AVIOContext** io, const char* url, int flags,
                         AVDictionary** options) {
    auto& state = *static_cast<State*>(format->opaque);
    if (!state.network) {
      state.refused_url = url;
      return AVERROR(EPERM);
    }
    av_dict_set(options, "tls_verify", "1", 0);
    av_dict_set_int(options, "rw_timeout",
                    std::chrono::microseconds(state.options.stall_timeout).count(), 0);
    return state.default_io_open(format, io, url, flags, options);
  }

  std::string reason(int code) const {
    if (input && !input->reading()) {
      return input->reading().error();
    }
    if (refused_url) {
      return "it refers to another file or URL (" + readable_title(*refused_url) +
             "), which a sound file may not";
    }
    if (code == AVERROR_EXIT) {
      return "interrupted";
    }
    if (code == AVERROR_EOF && input && input->ended()) {
      return "it ends inside its header, before any sound";
    }
    if (code == AVERROR(ETIMEDOUT)) {
      return "the stream stalled for " + seconds_text(options.stall_timeout);
    }
    if (code == AVERROR(EINVAL) && last_logged_error.starts_with("Format not on whitelist")) {
      return "format not recognised";
    }
    if ((code == AVERROR_INVALIDDATA || code == AVERROR(EIO)) && !last_logged_error.empty()) {
      return last_logged_error;
    }
    return error_text(code);
  }

  // Why a file's header was refused: bytes of no sound Quorvel reads, said with what to do, and
  // anything else (the system's refusal, a file it refers to, its end) as reason() says it.
  std::string header_refusal(int code) const {
    const bool bad_bytes = code == AVERROR_INVALIDDATA || code == AVERROR(EINVAL) ||
                           code == AVERROR(ENOMEM) || code == AVERROR_PATCHWELCOME;
    if (network || device || !bad_bytes || (input && !input->reading()) || refused_url) {
      return reason(code);
    }
    return NotSoundFormat + decoder_detail(reason(code));
  }

  // Sound that stops decoding partway: where, and what may read it whole.
  std::string damage(const std::string& text) const {
    std::string message = "cannot decode " + described;
    if (rate_hz > 0) {
      char at[48];
      std::snprintf(at, sizeof at, " after %.1f s", static_cast<double>(held) / rate_hz);
      message += at;
    }
    message += ": its sound is damaged there" + decoder_detail(text);
    if (!network && !device) {
      message += "; a new copy of it, or one converted with ffmpeg, may read whole";
    }
    return message;
  }

  // A capture device through libavdevice, by the first driver that opens it: done, or why not.
  common::Result<void> open_device(const std::string& device_name) {
    avdevice_register_all();
    std::string refusal = "no capture driver is there";
    for (const char* driver : CaptureDrivers) {
      const AVInputFormat* capture = av_find_input_format(driver);
      if (capture == nullptr) {
        continue;
      }
      AVFormatContext* raw = avformat_alloc_context();
      if (raw == nullptr) {
        return common::Failure{"out of memory"};
      }
      raw->interrupt_callback = {&State::interrupt, this};
      last_logged_error.clear();
      const int opened = avformat_open_input(&raw, device_name.c_str(), capture, nullptr);
      if (opened >= 0) {
        format.reset(raw);
        return {};
      }
      refusal = std::string(driver) + ": " + reason(opened);
    }
    return common::Failure{refusal + " (--list-devices names the devices)"};
  }

  common::Result<void> open_input(const std::string& source) {
    if (device) {
      return open_device(source.substr(DevicePrefix.size()));
    }
    format.reset(avformat_alloc_context());
    if (!format) {
      return common::Failure{"out of memory"};
    }
    format->opaque = this;
    format->interrupt_callback = {&State::interrupt, this};
    format->format_whitelist = av_strdup(SoundFormats);
    format->protocol_whitelist = av_strdup(NetworkProtocols);
    default_io_open = format->io_open;
    format->io_open = &State::open_nested;
    const AVInputFormat* container = nullptr;
    if (!network) {
      auto opened = DescriptorInput::open(source, options);
      if (!opened) {
        return opened.failure();
      }
      input = std::move(*opened);
      format->pb = input->context();
      format->flags |= AVFMT_FLAG_CUSTOM_IO;
      // Probed here, so that only a sound container's demuxer ever sees the bytes.
      const std::string hint = source == "-" ? "" : source;
      last_logged_error.clear();
      const int probed =
          av_probe_input_buffer2(input->context(), &container, hint.c_str(), format.get(), 0, 0);
      if (container != nullptr && std::string_view(container->name) == "hls") {
        return common::Failure{
            "it is an HLS playlist, which is read only from an http:// or https:// URL"};
      }
      if (probed < 0 || container == nullptr ||
          av_match_list(container->name, SoundFormats, ',') <= 0) {
        if (probed == AVERROR_EXIT || !input->reading()) {
          return common::Failure{reason(probed)};
        }
        return common::Failure{input->delivered() ? NotSoundFormat : "it is empty"};
      }
    }
    last_logged_error.clear();
    AVFormatContext* raw = format.release();
    // Given no dictionary, libavformat would keep what the nested opens left in its own copy.
    AVDictionary* unused = nullptr;
    // A file's PCM in packets of 64 KiB rather than the WAV reader's 4 KiB: a packet costs as
    // much to hand on as its samples to convert. A live source keeps the small ones, which it
    // delivers as soon as they are whole.
    if (!live()) {
      av_dict_set_int(&unused, "max_size", 65536, 0);
    }
    const int opened = avformat_open_input(&raw, network ? source.c_str() : "", container, &unused);
    av_dict_free(&unused);
    if (opened < 0) {
      return common::Failure{header_refusal(opened)};  // libavformat has freed the context
    }
    format.reset(raw);
    // An MP4 whose index follows its sound has been read past the sound to find the index, and
    // a pipe cannot go back to it.
    for (unsigned at = 0; input && input->live() && at < format->nb_streams; ++at) {
      const AVIndexEntry* first = avformat_index_get_entry(format->streams[at], 0);
      if (first != nullptr && first->pos < avio_tell(format->pb)) {
        return common::Failure{
            std::string("its index follows its sound, which cannot be read back from a pipe ") +
            "(an MP4 made with its index first, as ffmpeg's -movflags +faststart does, can be)"};
      }
    }
    // What a stream's header or first half second says is enough to know its coding; reading
    // on would wait for sound that has not come yet, or for a writer that holds a pipe open
    // after the end.
    if (live()) {
      format->max_analyze_duration = AV_TIME_BASE / 2;
    }
    if (!live() || !headers_describe_sound()) {
      const int found = avformat_find_stream_info(format.get(), nullptr);
      if (found < 0) {
        return common::Failure{header_refusal(found)};
      }
    }
    // libavformat holds a stream's first packets back while it looks in them for a coding
    // carried as samples (a 16-bit WAV's until 32 packets, 128 KiB, have come), which a file
    // still being written may never give, and a pipe whose writer holds it open gives only at a
    // stall. At the least size allowed, the look ends with the first packet.
    if (live()) {
      format->probesize = 32;
    }
    return {};
  }

  // Whether the container's headers give an audio stream's coding, rate and channels.
  bool headers_describe_sound() const {
    for (unsigned at = 0; at < format->nb_streams; ++at) {
      const AVCodecParameters& coded = *format->streams[at]->codecpar;
      if (coded.codec_type == AVMEDIA_TYPE_AUDIO && coded.codec_id != AV_CODEC_ID_NONE &&
          coded.sample_rate > 0 && coded.ch_layout.nb_channels > 0) {
        return true;
      }
    }
    return false;
  }

  common::Result<void> open_decoder() {
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
      return common::Failure{"it holds no sound"};
    }
    for (unsigned at = 0; at < format->nb_streams; ++at) {
      format->streams[at]->discard =
          static_cast<int>(at) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    stream = format->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (decoder == nullptr) {
      return common::Failure{std::string("its sound is coded as ") +
                             avcodec_get_name(stream->codecpar->codec_id) +
                             ", which cannot be decoded"};
    }
    codec.reset(avcodec_alloc_context3(decoder));
    if (!codec) {
      return common::Failure{"out of memory"};
    }
    int status = avcodec_parameters_to_context(codec.get(), stream->codecpar);
    codec->pkt_timebase = stream->time_base;
    codec->thread_count = 1;
    if (status >= 0) {
      status = avcodec_open2(codec.get(), decoder, nullptr);
    }
    if (status < 0) {
      return common::Failure{reason(status)};
    }
    rate_hz = stream->codecpar->sample_rate;
    channels = stream->codecpar->ch_layout.nb_channels;
    return {};
  }

  // Done when a sound file may hold `rate`; else what the source `verb` (declares, changes to).
  common::Result<void> rate_allowed(int rate, const char* verb) const {
    if (rate >= LowestFileRateHz && rate <= HighestFileRateHz) {
      return {};
    }
    return common::Failure{described + " " + verb + " " + grouped(rate) +
                           " Hz: a sound file holds " + grouped(LowestFileRateHz) + " to " +
                           grouped(HighestFileRateHz) + " Hz"};
  }

  // What the source states about its length, read once it is open.
  void learn_length() {
    const std::string container = format->iformat->name;
    const bool stated = format->duration_estimation_method == AVFMT_DURATION_FROM_STREAM &&
                        stream->duration != AV_NOPTS_VALUE && stream->duration > 0;
    if (input && container == "wav") {
      const std::vector<std::uint8_t> head = input->first_bytes(DescriptorInput::KeptBytes);
      announced = riff_data_frames(head);
      recording_bytes = riff_recording_bytes(head);
      ends_at_announced = true;
    } else if (input && container == "mp3") {
      announced = mpeg_audio_samples(input->first_bytes(DescriptorInput::KeptBytes));
    } else if (stated &&
               (container == "flac" || container == "aiff" || container.starts_with("mov,"))) {
      announced = av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate_hz});
      ends_at_announced = !container.starts_with("mov,");
    }
    check_ogg_end = input && container == "ogg";
    check_frame_end = input && (container == "mp3" || container == "aac");
    if (input && !check_ogg_end && !check_frame_end) {
      input->forget_last_bytes();
    }
    // A length guessed from the bit rate is no length.
    if (announced) {
      duration_s = static_cast<double>(*announced) / rate_hz;
    } else if (!live() && stated) {
      duration_s = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    }
  }

  bool live() const { return network || device || input->live(); }

  void report_title(const std::string& candidate) {
    if (candidate.empty() || candidate == title) {
      return;
    }
    title = candidate;
    options.title_changed(title);
  }

  // A title the container states (at the start, or anew as a chained Ogg stream does), and the
  // ICY StreamTitle that a radio server sends between its bytes.
  void note_title(bool at_start) {
    if (!options.title_changed) {
      return;
    }
    const bool updated = (format->event_flags & AVFMT_EVENT_FLAG_METADATA_UPDATED) != 0 ||
                         (stream->event_flags & AVSTREAM_EVENT_FLAG_METADATA_UPDATED) != 0;
    format->event_flags &= ~AVFMT_EVENT_FLAG_METADATA_UPDATED;
    stream->event_flags &= ~AVSTREAM_EVENT_FLAG_METADATA_UPDATED;
    if (updated || at_start) {
      const AVDictionaryEntry* entry = av_dict_get(stream->metadata, "title", nullptr, 0);
      if (entry == nullptr) {
        entry = av_dict_get(format->metadata, "title", nullptr, 0);
      }
      if (entry != nullptr) {
        report_title(readable_title(entry->value));
      }
    }
    std::uint8_t* icy = nullptr;
    if (network && format->pb != nullptr &&
        av_opt_get(format->pb, "icy_metadata_packet", AV_OPT_SEARCH_CHILDREN, &icy) >= 0 &&
        icy != nullptr) {
      const std::string metadata(reinterpret_cast<const char*>(icy));
      av_free(icy);
      if (metadata != icy_packet) {
        icy_packet = metadata;
        if (auto stream_title = icy_stream_title(metadata)) {
          report_title(*stream_title);
        }
      }
    }
  }

  void note_trimming(const AVPacket& coded) {
    std::size_t size = 0;
    const std::uint8_t* skip = av_packet_get_side_data(&coded, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (skip != nullptr && size >= 8) {
      trimmed += std::int64_t{AV_RL32(skip)} + std::int64_t{AV_RL32(skip + 4)};
    }
  }

  // At the end of the input: the end, or a cut.
  Next finish() {
    const bool short_of_announced = announced && held + trimmed < *announced;
    // A live stream's server closes it wherever it stands, inside a frame as often as not.
    const bool ends_inside =
        (decode_error.has_value() && !network && !device) ||
        (check_ogg_end && !ogg_ends_whole(input->last_bytes(DescriptorInput::KeptBytes))) ||
        (check_frame_end && last_frame_cut());
    if (short_of_announced) {
      return fail(described + " is cut short: it announces " + std::to_string(*announced) +
                  " frames and holds " + std::to_string(held + trimmed));
    }
    if (ends_inside) {
      return fail(described + " is cut short: it stops inside its last packet, after " +
                  std::to_string(held) + " frames");
    }
    return Chunk{{}, rate_hz};
  }

  // Whether the last frame is shorter than its header says, or what follows the last packet
  // starts a frame (of which the parser passed nothing on) rather than a tag.
  bool last_frame_cut() const {
    const auto announced_bytes = mpeg_audio_frame_bytes(last_packet_start);
    if (announced_bytes && last_packet_bytes < *announced_bytes) {
      return true;
    }
    const std::int64_t leftover = input->size() - packets_end;
    if (packets_end < 0 || leftover < 2 ||
        leftover > static_cast<std::int64_t>(DescriptorInput::KeptBytes)) {
      return false;
    }
    const std::vector<std::uint8_t> rest = input->last_bytes(static_cast<std::size_t>(leftover));
    return rest.size() >= 2 && rest[0] == 0xFF && (rest[1] & 0xE0) == 0xE0;
  }

  Next fail(std::string message) {
    readable = common::Failure{std::move(message)};
    return readable.failure();
  }

  // A packet that did not decode: passed over before the first sound, else kept to see whether
  // the input ends there (a cut) or goes on (damage).
  std::optional<Next> decode_failed(int code) {
    const std::string text = reason(code);
    if (!decoded_any && ++failures_before_sound <= MostFailuresBeforeSound) {
      return std::nullopt;
    }
    if (draining) {
      decode_error = text;
      return finish();
    }
    if (decode_error) {
      return fail(damage(*decode_error));
    }
    decode_error = text;
    return std::nullopt;
  }

  Next next() {
    if (!readable) {
      return readable.failure();
    }
    while (true) {
      const int received = avcodec_receive_frame(codec.get(), frame.get());
      if (received == 0) {
        return take_frame();
      }
      if (received == AVERROR_EOF) {
        return finish();
      }
      if (received != AVERROR(EAGAIN)) {
        last_logged_error.clear();
        if (auto failed = decode_failed(received)) {
          return *failed;
        }
        if (draining) {
          continue;
        }
      }
      if (draining) {
        return finish();
      }
      if (ends_at_announced && announced && held >= *announced) {
        if (recording_bytes) {
          input->leave_after(*recording_bytes);
        }
        draining = true;
        avcodec_send_packet(codec.get(), nullptr);
        continue;
      }
      last_logged_error.clear();
      const int read = av_read_frame(format.get(), packet.get());
      if (read == AVERROR(EAGAIN)) {
        continue;
      }
      if (read < 0) {
        if (input && input->reading() && input->ended() && read != AVERROR_EOF) {
          // The demuxer gave up on what the input's end left of a packet.
          decode_error = reason(read);
        } else if (auto ended = read_ended(read); !ended) {
          return fail("cannot read " + described + ": " + ended.error());
        }
        draining = true;
        avcodec_send_packet(codec.get(), nullptr);
        continue;
      }
      if (packet->stream_index != stream->index) {
        av_packet_unref(packet.get());
        continue;
      }
      if (decode_error) {
        av_packet_unref(packet.get());
        return fail(damage(*decode_error));
      }
      note_title(false);
      note_trimming(*packet);
      if (check_frame_end && packet->pos >= 0) {
        packets_end = std::max(packets_end, packet->pos + packet->size);
        const auto size = static_cast<std::size_t>(packet->size);
        last_packet_start.assign(packet->data, packet->data + std::min<std::size_t>(size, 4));
        last_packet_bytes = size;
      }
      const int sent = avcodec_send_packet(codec.get(), packet.get());
      av_packet_unref(packet.get());
      if (sent < 0 && sent != AVERROR(EAGAIN)) {
        if (auto failed = decode_failed(sent)) {
          return *failed;
        }
      }
    }
  }

  // Done when the read that returned `code` came to the source's end; else why it failed.
  common::Result<void> read_ended(int code) const {
    if (input && !input->reading()) {
      return input->reading().failure();
    }
    // A live stream has no length, and its server ending it is all the end it has; libavformat
    // takes a close without a stated length for an input/output error.
    const bool closed =
        code == AVERROR(EIO) || (format->pb != nullptr && format->pb->error == AVERROR(EIO));
    if (network && decoded_any && closed) {
      return {};
    }
    if (code != AVERROR_EOF) {
      return common::Failure{reason(code)};
    }
    if (format->pb != nullptr && format->pb->error < 0 && format->pb->error != AVERROR_EOF) {
      return common::Failure{reason(format->pb->error)};
    }
    return {};
  }

  Next take_frame() {
    decoded_any = true;
    const AVFrame& decoded = *frame;
    if (auto allowed = rate_allowed(decoded.sample_rate, "changes to"); !allowed) {
      av_frame_unref(frame.get());
      return fail(allowed.error());
    }
    if (decoded.ch_layout.nb_channels < 1 || !mix_down(decoded, mono)) {
      av_frame_unref(frame.get());
      return fail("cannot decode " + described + ": its samples are in a form not read");
    }
    held += decoded.nb_samples;
    const int rate = decoded.sample_rate;
    av_frame_unref(frame.get());
    return Chunk{mono, rate};
  }
};

SoundStream::SoundStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
SoundStream::~SoundStream() = default;

common::Result<std::unique_ptr<SoundStream>> SoundStream::open(const std::string& source,
                                                               const DecodeOptions& options) {
  using Opened = common::Result<std::unique_ptr<SoundStream>>;
  take_over_logging();
  auto state = std::make_unique<State>();
  state->options = options;
  state->network = is_network_source(source);
  state->device = source.starts_with(DevicePrefix);
  state->name = state->network ? shown_url(source) : source == "-" ? "standard input" : source;
  state->described = (state->network  ? "the stream "
                      : state->device ? "the capture device "
                                      : "the sound file ") +
                     state->name;
  if (!state->packet || !state->frame) {
    return Opened::failure("cannot read " + state->described + ": out of memory");
  }
  if (auto opened = state->open_input(source); !opened) {
    return Opened::failure("cannot read " + state->described + ": " + opened.error());
  }
  if (auto opened = state->open_decoder(); !opened) {
    return Opened::failure("cannot read " + state->described + ": " + opened.error());
  }
  if (state->channels < 1) {
    return Opened::failure(state->described + " has no channels");
  }
  if (auto allowed = state->rate_allowed(state->rate_hz, "declares"); !allowed) {
    return allowed.failure();
  }
  state->learn_length();
  state->note_title(true);
  return std::unique_ptr<SoundStream>(new SoundStream(std::move(state)));
}

common::Result<SoundStream::Chunk> SoundStream::next() {
  return state_->next();
}

const std::string& SoundStream::name() const {
  return state_->name;
}

int SoundStream::rate_hz() const {
  return state_->rate_hz;
}

int SoundStream::channels() const {
  return state_->channels;
}

double SoundStream::duration_s() const {
  return state_->duration_s;
}

bool SoundStream::live() const {
  return state_->live();
}

}  // namespace host_files
