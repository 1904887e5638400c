#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace testing_support {

// A file's whole content; empty when it cannot be read.
std::string read_text(const std::filesystem::path& path);
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
// Replaces the file's content.
void write_text(const std::filesystem::path& path, const std::string& text);
void write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The lines of `text`, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace testing_support
