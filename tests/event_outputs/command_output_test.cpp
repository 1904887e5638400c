/*
 * Runs real commands through CommandOutput and checks what reached them, when they ended and which
 * lines were logged. A test creates an output from its settings, sends it events and finishes it,
 * while the scripts leave files in a scratch directory as evidence. Sending does not wait for the
 * run, so a test first calls finish, waits for a log line or polls before it looks at that
 * evidence. Log lines are compared word for word, so a changed message must be changed here too.
 */
#include "event_outputs/command_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "log_lines.h"
#include "support/child_process.h"
#include "support/scratch_directory.h"
#include "support/test_files.h"

namespace {

using event_outputs::CommandOutput;
using event_outputs::CommandSettings;
using event_outputs::Event;
using event_outputs_testing::LogLines;
using testing_support::lines_of;
using testing_support::Patience;
using testing_support::poll_until;
using testing_support::read_text;
using testing_support::ScratchDirectory;
using testing_support::write_text;
using namespace std::chrono_literals;

using Clock = std::chrono::steady_clock;

// How a log line about a single run begins when sh runs the event that detection() makes; it
// repeats that event's names and must change with them.
const std::string Label = "command sh for the detection event of radio (jingle)";

Event detection() {
  return Event{"detection", "radio", "jingle", "{\"type\":\"detection\"}", {}};
}

// The output logs through the given LogLines, so the tests declare that first and it is destroyed
// last.
std::unique_ptr<CommandOutput> command_output(CommandSettings settings, LogLines& log) {
  auto output = CommandOutput::create(std::move(settings), log.log());
  EXPECT_TRUE(output.ok()) << output.error();
  return std::move(output.value());
}

// `script` run by sh with the scratch directory as its $0.
CommandSettings shell(const std::string& script, const ScratchDirectory& scratch) {
  // The word after the script in sh -c becomes $0. The path thus reaches the script as an argument
  // and needs no quoting inside the script's text.
  return CommandSettings{{"sh", "-c", script, scratch.file("")}};
}

// Whether the process whose id `pid_file` holds still runs (a zombie has ended).
bool running(const std::string& pid_file) {
  // at(0) throws while the file has no line, so the script must have written its id before this is
  // called.
  const std::string pid = lines_of(read_text(pid_file)).at(0);
  const std::string stat = read_text("/proc/" + pid + "/stat");
  // The program's name stands in parentheses and may itself hold a ')', so the last one is sought.
  // The state letter comes two characters later: in "42 (sh) S" the ')' is at 6 and the S at 8.
  // Text without a ')' counts as not running.
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

// Whatever the event holds goes to the command as data, on its input and in its environment,
// and never does anything.
TEST(CommandOutput, GivesTheEventOnStandardInputAndInTheEnvironmentAsData) {
  ScratchDirectory scratch;
  // The event tries a semicolon, $( ) and backquotes. Had a shell taken one of them as code, touch
  // would have created this file.
  const std::string pwned = scratch.file("pwned");
  Event event = detection();
  event.source = "radio; touch " + pwned;
  event.json = "{\"source\":\"radio; touch " + pwned + "\",\"title\":\"$(touch " + pwned + ")\"}";
  // QUORVEL_TEST_OWN is also set in this process, and the event's value must win. A name cannot
  // contain '=', so the last entry must be dropped without harming the others.
  event.environment = {{"QUORVEL_SOURCE", event.source},
                       {"QUORVEL_TITLE", "$(touch " + pwned + ") `touch " + pwned + "`"},
                       {"QUORVEL_TEST_OWN", "replaced"},
                       {"NOT=A NAME", "left out"}};
  ::setenv("QUORVEL_TEST_OWN", "kept", 1);
  ::setenv("QUORVEL_TEST_OTHER", "also kept", 1);
  LogLines log;
  // The two variables are set before the output is created and removed before the event is sent,
  // so the command sees QUORVEL_TEST_OTHER only if the environment was taken at creation.
  auto output =
      command_output(shell("cat >\"$0/input.json\"; env >\"$0/environment\"", scratch), log);
  ::unsetenv("QUORVEL_TEST_OWN");
  ::unsetenv("QUORVEL_TEST_OTHER");
  output->send(event);
  // Waits for the run to end, so both files are complete when they are read.
  output->finish(Clock::now() + Patience);
  EXPECT_EQ(read_text(scratch.file("input.json")), event.json + "\n");
  const auto environment = lines_of(read_text(scratch.file("environment")));
  const auto has = [&environment](const std::string& line) {
    return std::find(environment.begin(), environment.end(), line) != environment.end();
  };
  EXPECT_TRUE(has("QUORVEL_SOURCE=" + event.source));
  EXPECT_TRUE(has("QUORVEL_TITLE=" + event.environment[1].second));
  EXPECT_TRUE(has("QUORVEL_TEST_OWN=replaced"));
  EXPECT_FALSE(has("QUORVEL_TEST_OWN=kept"));
  EXPECT_TRUE(has("QUORVEL_TEST_OTHER=also kept"));
  EXPECT_EQ(read_text(scratch.file("environment")).find("left out"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(pwned));
  EXPECT_TRUE(log.lines().empty());
}

// The whole process group goes at the limit: what the command started in the background too.
TEST(CommandOutput, AHangingCommandIsStoppedAtItsTimeLimitAndLogged) {
  ScratchDirectory scratch;
  // Without the wait, sh would end at once and the time limit would have no command to stop. Both
  // ids are saved so that each process can be checked by itself.
  CommandSettings settings =
      shell("sleep 600 & echo $! >\"$0/child\"; echo $$ >\"$0/pid\"; wait", scratch);
  settings.time_limit = 500ms;
  LogLines log;
  auto output = command_output(settings, log);
  output->send(detection());
  ASSERT_TRUE(log.saw(Label + ": stopped at its time limit of 0.5 s"));
  EXPECT_FALSE(running(scratch.file("pid")));
  // The sleep is a child of sh and not of this process, so it may end slightly after the log line
  // and is given time.
  EXPECT_TRUE(poll_until([&] { return !running(scratch.file("child")); }));
  output->finish(Clock::now() + Patience);
  EXPECT_EQ(log.lines().size(), 1U);
}

TEST(CommandOutput, ACommandThatIgnoresSigtermIsKilled) {
  ScratchDirectory scratch;
  // A signal ignored through trap '' stays ignored in the programs the shell starts. SIGTERM
  // therefore ends neither the loop nor its sleeps, and SIGKILL is needed.
  CommandSettings settings =
      shell("trap '' TERM; echo $$ >\"$0/pid\"; while :; do sleep 0.05; done", scratch);
  settings.time_limit = 300ms;
  LogLines log;
  auto output = command_output(settings, log);
  output->send(detection());
  ASSERT_TRUE(
      log.saw(Label + ": stopped at its time limit of 0.3 s (killed: it did not end on SIGTERM)"));
  EXPECT_FALSE(running(scratch.file("pid")));
  output->finish(Clock::now() + Patience);
}

// Each way a run can fail is one line; a run that succeeds says nothing.
TEST(CommandOutput, EachFailureIsOneLine) {
  ScratchDirectory scratch;
  const std::string script = scratch.file("notify");
  write_text(script, "#!/bin/sh\nexit 0\n");
  ::chmod(script.c_str(), 0755);
  const struct {
    std::vector<std::string> words;
    bool remove_script;
    std::string line;  // empty: none
  } runs[] = {
      {{"sh", "-c", "exit 0"}, false, ""},
      {{"sh", "-c", "exit 3"}, false, Label + ": exit status 3"},
      {{"sh", "-c", "kill -SEGV $$"}, false, Label + ": killed by SIGSEGV (Segmentation fault)"},
      {{"sh", "-c", "exec 0<&-; exit 0"}, false, ""},  // input closed unread
      {{script},
       true,
       "command " + script +
           " for the detection event of radio (jingle): cannot start: No such "
           "file or directory"},
  };
  for (const auto& run : runs) {
    LogLines log;
    auto output = command_output(CommandSettings{run.words}, log);
    // Removed between creation and sending: creation refuses a command that does not exist, and
    // here the start itself has to fail.
    if (run.remove_script) {
      std::filesystem::remove(script);
    }
    Event event = detection();
    // None of these commands reads its input, so the write cannot finish before they end. That
    // alone must not be logged: the runs with exit status 0 expect no line.
    event.json = "{\"pad\":\"" + std::string(200000, 'x') + "\"}";  // more than a pipe holds
    output->send(event);
    output->finish(Clock::now() + Patience);
    EXPECT_EQ(log.lines(),
              run.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{run.line})
        << run.words.back();
  }
}

// Four run at once and four wait; the ninth finds the queue full and is counted.
TEST(CommandOutput, RunsAtMostFourAtOnceAndCountsWhatAFullQueueDrops) {
  ScratchDirectory scratch;
  std::filesystem::create_directory(scratch.file("running"));
  // Each run marks itself with a file named after its process id and holds its place until the
  // file "go" appears, so the test decides when places become free.
  CommandSettings settings = shell(
      "touch \"$0/running/$$\"; while [ ! -e \"$0/go\" ]; do sleep 0.02; done;"
      "rm \"$0/running/$$\"; echo done >>\"$0/done\"",
      scratch);
  settings.queue_capacity = 4;
  LogLines log;
  auto output = command_output(settings, log);
  const auto running_count = [&] {
    const auto entries = std::filesystem::directory_iterator(scratch.file("running"));
    return std::distance(std::filesystem::begin(entries), std::filesystem::end(entries));
  };
  for (int count = 0; count < 4; ++count) {
    output->send(detection());
  }
  // All four must have left the queue before more are sent, or the queue would fill too early and
  // more than one event would be dropped.
  ASSERT_TRUE(poll_until([&] { return running_count() == 4; }));
  // Four of these fill the queue and the fifth is dropped, which makes 4 + 4 = 8 runs in "done"
  // and a count of 1 in the log.
  for (int count = 0; count < 5; ++count) {
    output->send(detection());
  }
  EXPECT_TRUE(
      log.saw("command sh: the queue of 4 events is full; new events are dropped until "
              "there is room"));
  EXPECT_EQ(running_count(), 4);
  write_text(scratch.file("go"), "");
  output->finish(Clock::now() + Patience);
  EXPECT_EQ(lines_of(read_text(scratch.file("done"))).size(), 8U);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "command sh: the queue of 4 events is full; new events are dropped until there is "
                "room",
                "command sh: 1 event was dropped while the queue was full"}));
}

// SIGTERM to the service: it ends by its deadline however long its commands would run.
TEST(CommandOutput, FinishEndsByItsDeadline) {
  ScratchDirectory scratch;
  CommandSettings settings{{"sleep", "600"}};
  // With one run at a time, the first event is running and the second still waiting at the
  // deadline, so finish has one of each to report.
  settings.concurrency = 1;
  LogLines log;
  auto output = command_output(settings, log);
  output->send(detection());
  output->send(detection());
  const auto started = Clock::now();
  output->finish(started + 300ms);
  // Well above the 300 ms allowed, for a slow machine, yet far below the 600 s of the sleep.
  EXPECT_LT(Clock::now() - started, 5s);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"command sleep: 1 run was still going at the end and killed",
                                      "command sleep: 1 event was not run by the end"}));
}

TEST(CommandOutput, RefusesACommandThatCannotRun) {
  ScratchDirectory scratch;
  // With mode 0644 no execute bit is set, so even root is refused.
  const std::string plain = scratch.file("plain.txt");
  write_text(plain, "not a program\n");
  ::chmod(plain.c_str(), 0644);
  LogLines log;
  // The values are, in order, the words, the time limit, the runs at once and the queue's
  // capacity. Each of the last three rows breaks only its final value, so the message can come
  // from no other rule.
  const std::pair<CommandSettings, std::string> refusals[] = {
      {CommandSettings{{}}, "the command is empty"},
      {CommandSettings{{"quorvel-no-such-program"}},
       "the command quorvel-no-such-program is not found in PATH"},
      {CommandSettings{{plain}}, "the command " + plain + " cannot be run: Permission denied"},
      {CommandSettings{{"/tmp"}}, "the command /tmp cannot be run: it is not a regular file"},
      {CommandSettings{{"./quorvel-missing"}},
       "the command ./quorvel-missing cannot be run: No such file or directory"},
      {CommandSettings{{"sh"}, 0ms}, "the command's time limit must be more than 0 s"},
      {CommandSettings{{"sh"}, 1s, 0}, "the commands run at once must be at least 1"},
      {CommandSettings{{"sh"}, 1s, 4, 0}, "the command's queue must hold at least one event"},
  };
  for (const auto& [settings, message] : refusals) {
    const auto output = CommandOutput::create(settings, log.log());
    ASSERT_FALSE(output.ok()) << message;
    EXPECT_EQ(output.error(), message);
  }
}

}  // namespace
