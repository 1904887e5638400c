/*
 * Keeps warnings in order of arrival; each method takes the mutex, and lines() copies the list
 * under it.
 */
#include "host/warnings.h"

namespace host {

void Warnings::add(std::string line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(std::move(line));
}

std::vector<std::string> Warnings::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::size_t Warnings::count() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

}  // namespace host
