#include "support/scratch_directory.h"

#include <stdlib.h>

#include <algorithm>
#include <stdexcept>

#include "support/test_files.h"

namespace testing_support {

ScratchDirectory::ScratchDirectory() {
  // mkdtemp's name is one no other test has had: a name from the process id alone could be one
  // that a killed test process of the same id left behind, files and all.
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a scratch directory in " +
                             std::filesystem::temp_directory_path().string());
  }
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // Directories first made writable (and enterable) again, each before its files are reached.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  for (auto entry = std::filesystem::recursive_directory_iterator(path_, ignored);
       entry != std::filesystem::recursive_directory_iterator(); entry.increment(ignored)) {
    if (entry->is_directory(ignored) && !entry->is_symlink(ignored)) {
      std::filesystem::permissions(entry->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDirectory::write(const std::string& name,
                                    std::span<const std::uint8_t> bytes) const {
  const std::string path = file(name);
  write_bytes(path, bytes);
  return path;
}

std::vector<std::string> ScratchDirectory::names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_support
