#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "kernels/kernel_types.h"
#include "kernels/plan_cache.h"

namespace kernels::spectral {

// The stream of history and live code, one real value per rise bit, is transformed as half as
// many complex points: the even bits as real parts, the odd bits as imaginary parts.
inline constexpr std::size_t StreamPoints = 2 * BlockSamples;
inline constexpr std::size_t HalfPoints = StreamPoints / 2;

// Consecutive blocks, each the history of the next, whose alignments one longer transform gives
// at once: the stream of their codes and the first one's history, as LongHalfPoints points.
inline constexpr std::size_t RunBlocks = 4;
inline constexpr std::size_t LongStreamPoints = (RunBlocks + 1) * BlockSamples;
inline constexpr std::size_t LongHalfPoints = LongStreamPoints / 2;

// Layout of FFTW's single-precision complex number.
struct Complex {
  float real;
  float imaginary;
};

// Layout of FFTW's double-precision complex number.
struct WideComplex {
  double real;
  double imaginary;
};

struct FftwFree {
  void operator()(void* memory) const;
};

// Memory aligned as the transform's plan requires.
template <typename Value>
using TransformBuffer = std::unique_ptr<Value[], FftwFree>;
TransformBuffer<Complex> allocate_complex(std::size_t count);
TransformBuffer<WideComplex> allocate_wide_complex(std::size_t count);
TransformBuffer<float> allocate_real(std::size_t count);

// The planner's name and version, which its plans depend on together with the processor.
std::string planner_version();

// One plan of the transform: a forward complex DFT of HalfPoints points, out of place. Plans are
// never destroyed while the process runs, so a transform taken at the start of a call stays good
// for the whole call even when a better plan arrives meanwhile.
class Transform {
 public:
  // `input` and `output` come from allocate_complex and do not overlap.
  void operator()(const Complex* input, Complex* output) const;

 private:
  friend class SpectralPlan;
  explicit Transform(void* plan) : plan_(plan) {}
  void* plan_;
};

// The same transform in double precision, for correlations whose counts need more than a float's
// 24 bits, of HalfPoints or of LongHalfPoints points.
class WideTransform {
 public:
  // `input` and `output` come from allocate_wide_complex and do not overlap.
  void operator()(const WideComplex* input, WideComplex* output) const;

 private:
  friend class SpectralPlan;
  explicit WideTransform(void* plan) : plan_(plan) {}
  void* plan_;
};

// The one transform every spectral comparison uses, in single and in double precision. It is
// planned once per process, on first use, with measured plans; a thread of its own may then plan it
// patiently and switch to the better plan when it is done.
class SpectralPlan {
 public:
  // The first call plans, starting from the plans in `cache` when one is given and saving there
  // what it had to measure, so that later runs start at once; later calls return that plan (the
  // first of them to give a cache, where the first call gave none, saves it there).
  static const SpectralPlan& instance(PlanCache* cache = nullptr);

  // The plan to use now. A comparison takes it once and keeps it for the whole call.
  Transform transform() const { return Transform(current_.load(std::memory_order_acquire)); }
  // The double-precision plans, of one block's stream and of a run's. Only the packed correlation
  // needs them, so they are measured on the first call rather than with the single-precision
  // plan (seconds more, which the live program would wait for), starting from the plans that
  // the cache held and saving to the cache that plan_patiently was given, and planned patiently
  // only when they were measured before the patient planning started.
  WideTransform wide_transform() const;
  WideTransform long_wide_transform() const;

  // Asks for a thread that plans patiently: far slower to plan than measuring, but a faster
  // transform. It starts, once per process, with the first comparison after the asking, so that
  // a program that has not compared yet (the live program's menu) spends nothing on it, and it
  // runs at the lowest priority there is, so that it takes only time the processor would spend
  // idle. When it is done, the comparisons that start afterwards use it and `cache` receives it
  // if it is new. Where the cache already holds it, this takes no time. The thread holds nothing
  // that the process's exit destroys.
  void plan_patiently(std::shared_ptr<PlanCache> cache) const;
  // Starts the patient planning asked for, if it has not started yet; every comparison calls it.
  void start_patient_planning() const;
  // Whether the patient plan is the one in use; waiting for it is for tests and benchmarks, and
  // starts the planning asked for, at the normal priority from then on.
  bool patient_plan_in_use() const { return patient_done_.load(std::memory_order_acquire); }
  void wait_for_patient_plan() const;

  // FFTW's description of the plan in use, to tell plans apart in tests.
  std::string description() const;

  SpectralPlan(const SpectralPlan&) = delete;
  SpectralPlan& operator=(const SpectralPlan&) = delete;

 private:
  explicit SpectralPlan(PlanCache* cache);
  ~SpectralPlan() = delete;  // lives until the process ends, for threads still using it

  void plan_in_background(const std::shared_ptr<PlanCache>& cache) const;
  // The patient planner at the normal priority from now on, whether or not it runs yet.
  void raise_patient_planner() const;
  // All the planners know, as the cache keeps it.
  std::string wisdom_text() const;

  // A double-precision transform of one size, measured on first use, perhaps replaced by a
  // patient plan later. The measured plan is kept: calls that took it before still use it.
  struct WidePlan {
    std::once_flag planning;
    std::atomic<bool> planned = false;
    void* measured = nullptr;
    std::atomic<void*> current = nullptr;
  };
  void plan_wide(WidePlan& plan, std::size_t points) const;

  const bool made_with_cache_;
  mutable std::once_flag late_cache_;
  void* measured_ = nullptr;
  mutable std::atomic<void*> current_ = nullptr;
  mutable WidePlan wide_;
  mutable WidePlan long_wide_;
  // FFTW's planners, each of which plans on one thread at a time, and what the single-precision
  // one knew when it last planned (its part of what the cache receives).
  mutable std::mutex single_planner_mutex_;
  mutable std::mutex double_planner_mutex_;
  mutable std::mutex known_single_mutex_;
  mutable std::string known_single_wisdom_;  // guarded by known_single_mutex_
  mutable std::mutex patient_mutex_;
  mutable std::shared_ptr<PlanCache> patient_cache_;  // guarded by patient_mutex_
  mutable std::atomic<bool> patient_asked_ = false;
  mutable std::atomic<bool> patient_started_ = false;
  mutable std::atomic<bool> patient_done_ = false;
  mutable std::atomic<bool> patient_waited_for_ = false;
  mutable std::atomic<pid_t> planner_thread_ = 0;  // the patient thread's id, once it runs
};

}  // namespace kernels::spectral
