#pragma once

namespace shell {

// The last stage of start-up: plays the spoken request to press a key 2 s after the report and
// then every 10 s until a key comes, then enters the main menu. Never returns.
[[noreturn]] void voice_prompt_loop();

}  // namespace shell
