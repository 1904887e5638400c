#pragma once

#include "state/app_state.h"

namespace patterns {

// The three pattern files: the fixed WAV header, then the 18,432 samples of pattern_buffer.
// Nothing here reports a failure; the availability refresh is what notices a bad file.

// Saves the header and `samples` as the file `name` (a pattern file, a check file): written
// aside under the name with the extension ".tmp" and renamed to `name` only when every byte was
// written, so that a full disk never leaves a short file under the name and the file that was
// there stays as it was. False when nothing was saved.
bool save_wav_file(const char* name, const state::PatternSamples& samples);

// Replaces the file with the header and pattern_buffer. The old file stays whole until the new
// one is complete.
void write_pattern_file(const char* name);
// Fills pattern_buffer from the samples of the file, header unread.
void read_pattern_file(const char* name);
// True exactly when the file opens and is 18,476 bytes long.
bool pattern_file_valid(const char* name);
// Rebuilds patterns_present from the files and drops absent patterns from comparison_mask.
void refresh_pattern_availability();

}  // namespace patterns
