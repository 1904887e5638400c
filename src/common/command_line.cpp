#include "common/command_line.h"

#include <vector>

namespace common {

Result<std::vector<std::string>> parse_command_line(std::span<const char* const> arguments,
                                                    const char* short_options,
                                                    std::span<const option> long_options,
                                                    const OptionHandler& apply) {
  // getopt wants argv as main() has it: the program's name first, writable pointers.
  std::vector<std::string> texts = {"program"};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);
  const int argc = static_cast<int>(texts.size());
  const auto argument_at = [&](int index) {
    return std::string_view(argv[static_cast<std::size_t>(index)]);
  };

  std::vector<std::string> words;
  optind = 0;  // start afresh: GNU getopt's way of forgetting an earlier parse
  opterr = 0;
  while (true) {
    const int code = getopt_long(argc, argv.data(), short_options, long_options.data(), nullptr);
    if (code == -1) {
      // "--" ends the options; "+" stops at the first word, so take it and go on, that options
      // may follow words.
      if (optind >= argc || argument_at(optind - 1) == "--") {
        break;
      }
      words.emplace_back(argument_at(optind));
      ++optind;
      continue;
    }
    const std::string_view written = argument_at(optind - 1);
    if (code == '?') {
      if (written.starts_with("--") && optopt != 0) {
        return takes_no_value(option_name(long_options, optopt));
      }
      return unknown_option(written.starts_with("--")
                                ? std::string(written.substr(0, written.find('=')))
                                : std::string{'-', static_cast<char>(optopt)});
    }
    if (code == ':') {
      return wants_a_value(option_name(long_options, optopt));
    }
    if (auto applied = apply(code, optarg != nullptr ? std::string_view(optarg) : ""); !applied) {
      return applied.failure();
    }
  }
  // Everything after "--" is a word, even what looks like an option.
  for (; optind < argc; ++optind) {
    words.emplace_back(argument_at(optind));
  }
  return words;
}

}  // namespace common
