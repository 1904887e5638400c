#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace host_files {

// What a sound file's own bytes say about its length, where libavformat keeps it to itself or
// trusts the file's size instead (a WAV whose data chunk claims more than the file holds reads as
// whole there), so that a file cut short is told from one that ends.

// The sample frames a RIFF WAV's data chunk announces (RF64's ds64 included), from the file's
// first bytes; none for a size that a writer leaves open (0 or all ones, as on a pipe), a coding
// other than PCM, float or G.711, or a header that does not reach the data chunk.
std::optional<std::int64_t> riff_data_frames(std::span<const std::uint8_t> head);

// Where the recording of such a WAV ends, in bytes from its start: the end of its RIFF chunk
// where that is stated and holds the data chunk (the chunks after the data are the recording's),
// else the data chunk's end; none where riff_data_frames is none. What follows is not this
// recording's (a FIFO's next writer).
std::optional<std::int64_t> riff_recording_bytes(std::span<const std::uint8_t> head);

// The samples per channel that an MP3's Xing or Info frame (LAME's header) announces: its count
// of frames times the samples a frame holds, the encoder's delay and padding included; none
// without such a header.
std::optional<std::int64_t> mpeg_audio_samples(std::span<const std::uint8_t> head);

// The bytes of the MPEG audio frame (Layer I, II or III) whose header starts `frame`; none
// for what is not such a header, or a frame of free bit rate.
std::optional<std::size_t> mpeg_audio_frame_bytes(std::span<const std::uint8_t> frame);

// Whether an Ogg stream's last bytes end with a whole page that marks the end of its stream: a
// file cut inside a page, or after a page that is not the last, does not.
bool ogg_ends_whole(std::span<const std::uint8_t> tail);

}  // namespace host_files
