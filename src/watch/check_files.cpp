/*
 * Saves detection sounds as WAV files in one directory, up to a limit on how many it may hold. The
 * factory checks the directory before an object exists; after that each write counts the files,
 * picks a free name and stores the samples, all under one lock. Two flags remember which trouble
 * has been logged, so a lasting condition gives one line and not one per detection.
 */
#include "watch/check_files.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "block_stream/wav_files.h"
#include "watch/named_location.h"

namespace watch {

namespace {

// The length test rejects a bare ".wav"; hidden names and other spellings such as ".WAV" do not
// count towards the limit.
bool is_sound_file(std::string_view name) {
  return name.size() > 4 && name.substr(name.size() - 4) == ".wav" && name.front() != '.';
}

}  // namespace

common::Result<std::unique_ptr<CheckFiles>> CheckFiles::create(std::string directory,
                                                               std::size_t limit, Log log) {
  using Made = common::Result<std::unique_ptr<CheckFiles>>;
  if (directory.empty()) {
    return Made::failure("--check-files wants a directory");
  }
  // Creating a file in a directory takes both write and search permission. Opening it afterwards
  // proves that it is a directory and can be listed, which the counting needs.
  if (::access(directory.c_str(), W_OK | X_OK) != 0) {
    return Made::failure("--check-files: cannot write in " + directory + ": " +
                         std::strerror(errno));
  }
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) {
    return Made::failure("--check-files: " + directory +
                         " is not a directory: " + std::strerror(errno));
  }
  ::closedir(listing);
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<CheckFiles>(new CheckFiles(std::move(directory), limit, std::move(log)));
}

std::size_t CheckFiles::files_held() const {
  DIR* listing = ::opendir(directory_.c_str());
  // A directory that cannot be opened counts as empty, so the write goes ahead and reports its own
  // error.
  if (listing == nullptr) {
    return 0;
  }
  std::size_t count = 0;
  while (const dirent* entry = ::readdir(listing)) {
    count += is_sound_file(entry->d_name) ? 1 : 0;
  }
  ::closedir(listing);
  return count;
}

std::optional<std::string> CheckFiles::write(const std::string& source, const std::string& pattern,
                                             const std::string& when,
                                             const kernels::PatternSamples& samples) {
  // Held while logging too, so the log callback must not call write on this object: the mutex is
  // not recursive.
  const std::lock_guard lock(mutex_);
  // Counted every time (detections are rare), so that files taken away make room again.
  if (files_held() >= limit_) {
    if (!full_) {
      log_("check files: " + directory_ + " holds " + std::to_string(limit_) +
           " sound files, the limit; no more are written until some are taken away");
      full_ = true;
    }
    return std::nullopt;
  }
  full_ = false;
  const std::string stem =
      directory_ + "/" + plain_name(source) + "_" + plain_name(pattern) + "_" + plain_name(when);
  // Starting as EEXIST lets the loop run at all. Names tried are STEM.wav, STEM-2.wav and so on to
  // STEM-1000.wav; if all are taken, EEXIST remains and is handled as a failed write.
  int error = EEXIST;
  std::string path;
  for (unsigned copy = 1; error == EEXIST && copy <= 1000; ++copy) {
    path = stem;
    if (copy > 1) {
      path.append("-").append(std::to_string(copy));
    }
    path.append(".wav");
    error = block_stream::write_pattern_file(path, samples, common::Placement::KeepExisting);
  }
  if (error != 0) {
    if (!failing_) {
      log_("cannot write the check file " + path + ": " + std::strerror(error) +
           "; detections go without one until it can be written");
      failing_ = true;
    }
    return std::nullopt;
  }
  if (failing_) {
    log_("check files: written again in " + directory_);
    failing_ = false;
  }
  return path;
}

}  // namespace watch
