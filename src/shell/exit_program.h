#pragma once

namespace shell {

// Puts the card back as start-up found it and ends the program with exit code 1.
[[noreturn]] void exit_program();

}  // namespace shell
