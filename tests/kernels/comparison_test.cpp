#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "comparison_stats_printing.h"
#include "kernels/agreement_table.h"
#include "kernels/fast_comparison.h"
#include "kernels/kernel_types.h"
#include "kernels/plain_comparison.h"
#include "kernels/spectral_correlation.h"
#include "kernels/word64_comparison.h"

namespace kernels {

namespace {

struct Kernel {
  const char* name;
  std::size_t pattern_count;
  void (*compare)(const ComparisonData&);
};

const Kernel Kernels[] = {
    {"plain, one pattern", 1, plain::compare_one_pattern},
    {"word64, one pattern", 1, word64::compare_one_pattern},
    {"word64, two patterns", 2, word64::compare_two_patterns},
    {"word64, three patterns", 3, word64::compare_three_patterns},
    {"fast, one pattern", 1, fast::compare_one_pattern},
    {"fast, two patterns", 2, fast::compare_two_patterns},
    {"fast, three patterns", 3, fast::compare_three_patterns},
};

// A record no kernel can produce, to see which slots a call wrote.
constexpr ComparisonStats Untouched{0xDEADBEEF, 0x1234, 0x4321};

struct Codes {
  EncodedSignal history{};
  EncodedSignal live{};
  PatternCodes patterns{};
};

struct Outcome {
  SlotStats stats;
  EncodedSignal history;
};

Outcome run(const Kernel& kernel, const Codes& codes,
            const AgreementTable& agreement_table = built_agreement_table(),
            SafePoint safe_point = {}) {
  EncodedSignal live = codes.live;
  Outcome outcome{{Untouched, Untouched, Untouched}, codes.history};
  kernel.compare(
      {live, outcome.history, codes.patterns, agreement_table, outcome.stats, safe_point});
  return outcome;
}

EncodedSignal filled(std::uint8_t byte) {
  EncodedSignal code;
  code.fill(byte);
  return code;
}

EncodedSignal random_code(std::mt19937_64& generator) {
  EncodedSignal code;
  for (std::size_t byte = 0; byte < code.size(); byte += 8) {
    const std::uint64_t word = generator();
    for (std::size_t shift = 0; shift < 8; ++shift) {
      code[byte + shift] = static_cast<std::uint8_t>(word >> (8 * shift));
    }
  }
  return code;
}

Codes random_codes(std::uint64_t seed) {
  std::mt19937_64 generator(seed);
  Codes codes;
  codes.history = random_code(generator);
  codes.live = random_code(generator);
  for (EncodedSignal& pattern : codes.patterns) {
    pattern = random_code(generator);
  }
  return codes;
}

struct PollCounter {
  int polls = 0;
  int throw_at = 0;

  static void poll(void* context) {
    auto& counter = *static_cast<PollCounter*>(context);
    if (++counter.polls == counter.throw_at) {
      throw std::runtime_error("interrupt handler left the comparison");
    }
  }
};

bool is_fast(const Kernel& kernel) {
  return std::string(kernel.name).starts_with("fast");
}

// The plain form, slot by slot: what every other form must give.
Outcome reference(const Codes& codes) {
  Outcome outcome{{Untouched, Untouched, Untouched}, {}};
  for (std::size_t slot = 0; slot < PatternSlots; ++slot) {
    Codes single = codes;
    single.patterns[0] = codes.patterns[slot];
    const Outcome plain = run(Kernels[0], single);
    outcome.stats[slot] = plain.stats[0];
    outcome.history = plain.history;
  }
  return outcome;
}

// Also checks on the way that the shifting forms let interrupts in at least every 512 passes
// and the fast one at least once.
Outcome expect_like_reference(const Codes& codes, const std::string& name) {
  const Outcome expected = reference(codes);
  EXPECT_EQ(expected.history, codes.live) << name;
  for (const Kernel& kernel : std::span(Kernels).subspan(1)) {
    PollCounter counter;
    const Outcome outcome =
        run(kernel, codes, built_agreement_table(), {PollCounter::poll, &counter});
    for (std::size_t slot = 0; slot < PatternSlots; ++slot) {
      EXPECT_EQ(outcome.stats[slot], slot < kernel.pattern_count ? expected.stats[slot] : Untouched)
          << name << ", " << kernel.name << ", slot " << slot + 1;
    }
    EXPECT_EQ(outcome.history, codes.live) << name << ", " << kernel.name;
    EXPECT_GE(counter.polls, is_fast(kernel) ? 1 : 18'432 / 512) << kernel.name;
  }
  return expected;
}

TEST(Comparison, EveryFormEqualsThePlainFormOnRandomCodes) {
  for (std::uint64_t seed = 1; seed <= 16; ++seed) {
    expect_like_reference(random_codes(seed * 1'000'003), "random, seed " + std::to_string(seed));
  }
}

// Codes whose spectra are far from those of noise, where single-precision rounding is least
// like noise: periodic bits, runs, a single rise, the pattern found exactly in the stream.
TEST(Comparison, EveryFormEqualsThePlainFormOnRegularCodes) {
  Codes periodic;
  periodic.history = filled(0x55);
  periodic.live = filled(0x33);
  periodic.patterns = {filled(0xAA), filled(0x0F), filled(0x01)};
  expect_like_reference(periodic, "periodic");

  Codes planted = random_codes(3);
  planted.patterns[0] = planted.live;
  // The window of alignment 9,000: the history's last 9,432 bits followed by the live code's
  // first 9,000, so in memory the live code's top bytes below the history's bottom bytes.
  constexpr std::size_t LiveBytes = 9000 / 8;
  std::copy(planted.live.end() - LiveBytes, planted.live.end(), planted.patterns[1].begin());
  std::copy(planted.history.begin(), planted.history.end() - LiveBytes,
            planted.patterns[1].begin() + LiveBytes);
  planted.patterns[2] = filled(0xFF);
  planted.patterns[2][100] = 0xFE;
  const Outcome expected = expect_like_reference(planted, "planted");
  EXPECT_EQ(expected.stats[0].max, 18'432) << "live code equal to the pattern";
  EXPECT_EQ(expected.stats[1].max, 18'432) << "pattern equal to a window";
}

struct KnownCase {
  const char* name;
  std::uint8_t history_byte;
  std::uint8_t live_byte;
  std::uint8_t pattern_byte;
  ComparisonStats expected;
};

TEST(Comparison, EveryFormGivesTheKnownStatistics) {
  const KnownCase cases[] = {
      // A_k = k: the window takes in one more zero bit at every alignment.
      {"history ones, live and patterns zeros", 0xFF, 0x00, 0x00, {169'878'528, 1, 18'432}},
      {"everything zero", 0x00, 0x00, 0x00, {339'738'624, 18'432, 18'432}},
  };
  for (const KnownCase& test_case : cases) {
    Codes codes;
    codes.history = filled(test_case.history_byte);
    codes.live = filled(test_case.live_byte);
    codes.patterns.fill(filled(test_case.pattern_byte));
    for (const Kernel& kernel : Kernels) {
      const Outcome outcome = run(kernel, codes);
      for (std::size_t slot = 0; slot < kernel.pattern_count; ++slot) {
        EXPECT_EQ(outcome.stats[slot], test_case.expected)
            << test_case.name << ", " << kernel.name << ", slot " << slot + 1;
      }
      EXPECT_EQ(outcome.history, codes.live) << test_case.name << ", " << kernel.name;
    }
  }
}

TEST(Comparison, AgreementTableNotBuiltCountsNothing) {
  const Codes codes = random_codes(5);
  const AgreementTable unbuilt{};
  // The forms for one and two patterns share their code with the three-pattern one.
  for (const Kernel& kernel : {Kernels[0], Kernels[3], Kernels[6]}) {
    const Outcome outcome = run(kernel, codes, unbuilt);
    for (std::size_t slot = 0; slot < kernel.pattern_count; ++slot) {
      EXPECT_EQ(outcome.stats[slot], (ComparisonStats{0, 0, 0})) << kernel.name;
    }
    EXPECT_EQ(outcome.history, codes.live) << kernel.name;
  }
}

TEST(Comparison, AnUnwindingSafePointLeavesTheKernelsUsable) {
  const Codes codes = random_codes(7);
  const Outcome expected = run(Kernels[6], codes);
  for (const Kernel& kernel : Kernels) {
    PollCounter counter{0, 1};
    EXPECT_THROW(run(kernel, codes, built_agreement_table(), {PollCounter::poll, &counter}),
                 std::runtime_error)
        << kernel.name;
  }
  EXPECT_EQ(run(Kernels[6], codes).stats, expected.stats);
}

TEST(Comparison, ConcurrentFastComparisonsAgree) {
  const Codes codes = random_codes(8);
  const Outcome expected = run(Kernels[6], codes);
  std::vector<Outcome> outcomes(4);
  std::vector<std::thread> threads;
  for (Outcome& outcome : outcomes) {
    threads.emplace_back([&codes, &outcome] { outcome = run(Kernels[6], codes); });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const Outcome& outcome : outcomes) {
    EXPECT_EQ(outcome.stats, expected.stats);
  }
}

// Regression: the fast form's buffers once sat in thread-local storage, which every thread of
// the process carries at the top of its stack, so that a thread with a small stack could not
// even be started.
TEST(Comparison, TheFastFormRunsOnAThreadWithASmallStack) {
  struct Run {
    Codes codes = random_codes(10);
    Outcome outcome;
  } run_data;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 128 * 1024);
  pthread_t thread;
  const int created = pthread_create(
      &thread, &attributes,
      [](void* context) -> void* {
        auto& data = *static_cast<Run*>(context);
        data.outcome = run(Kernels[6], data.codes);
        return nullptr;
      },
      &run_data);
  pthread_attr_destroy(&attributes);
  ASSERT_EQ(created, 0);
  pthread_join(thread, nullptr);
  EXPECT_EQ(run_data.outcome.stats, run(Kernels[3], run_data.codes).stats);
}

// Every form of the passes around the transforms that this processor can run.
std::vector<spectral::SpectralForm> spectral_forms_here() {
  std::vector<spectral::SpectralForm> forms;
  for (const spectral::SpectralForm form :
       {spectral::SpectralForm::Fastest, spectral::SpectralForm::Avx512,
        spectral::SpectralForm::Avx2, spectral::SpectralForm::Portable}) {
    if (spectral::spectral_form_available(form)) {
      forms.push_back(form);
    }
  }
  return forms;
}

// The fallback would hide a wrong spectral result, so the correlation itself must come out
// exact, in both of its forms, on the codes the forms are compared on above.
TEST(SpectralCorrelation, IsExactByItselfInEveryForm) {
  std::vector<std::pair<std::string, Codes>> cases;
  for (std::uint64_t seed = 1; seed <= 16; ++seed) {
    cases.emplace_back("random, seed " + std::to_string(seed), random_codes(seed * 1'000'003));
  }
  Codes periodic;
  periodic.history = filled(0x55);
  periodic.live = filled(0x33);
  periodic.patterns = {filled(0xAA), filled(0x0F), filled(0x01)};
  cases.emplace_back("periodic", periodic);
  Codes planted = random_codes(3);
  planted.patterns[0] = planted.live;
  planted.patterns[1] = planted.history;
  planted.patterns[2] = filled(0xFF);
  cases.emplace_back("planted", planted);
  Codes constant;
  constant.history = filled(0xFF);
  constant.patterns.fill(filled(0x00));
  cases.emplace_back("history ones, live and patterns zeros", constant);
  for (const auto& [name, codes] : cases) {
    const Outcome expected = reference(codes);
    for (const spectral::SpectralForm form : spectral_forms_here()) {
      EncodedSignal live = codes.live;
      EncodedSignal history = codes.history;
      SlotStats stats{Untouched, Untouched, Untouched};
      const ComparisonData data{live, history, codes.patterns, built_agreement_table(), stats};
      ASSERT_TRUE(spectral::correlate_patterns(data, 3, spectral::GuardDistance, form)) << name;
      EXPECT_EQ(stats, expected.stats) << name;
    }
  }
}

TEST(SpectralCorrelation, RefusesWhenItsGuardTrips) {
  Codes codes = random_codes(9);
  EncodedSignal live = codes.live;
  EncodedSignal history = codes.history;
  SlotStats stats{Untouched, Untouched, Untouched};
  const ComparisonData data{live, history, codes.patterns, built_agreement_table(), stats};
  EXPECT_FALSE(spectral::correlate_patterns(data, 3, -1.0f));
  EXPECT_EQ(stats, (SlotStats{Untouched, Untouched, Untouched}));
  // Single-precision results are never all exact integers: a guard that sees no distance at all
  // would pass anything.
  for (const spectral::SpectralForm form : spectral_forms_here()) {
    EXPECT_FALSE(spectral::correlate_patterns(data, 3, 1e-30f, form));
  }
  EXPECT_EQ(stats, (SlotStats{Untouched, Untouched, Untouched}));
  EXPECT_TRUE(spectral::correlate_patterns(data, 3));
}

}  // namespace
}  // namespace kernels
