#include "kernels/spectral_plan.h"

#include <fftw3.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace kernels::spectral {

namespace {

static_assert(sizeof(Complex) == sizeof(fftwf_complex));

static_assert(sizeof(WideComplex) == sizeof(fftw_complex));

// What FFTW's single- and double-precision planners know, each empty if its planner cannot say.
// The two planners are libraries of their own: each runs on one thread at a time, beside the
// other.
std::string single_wisdom() {
  std::string text;
  if (char* wisdom = fftwf_export_wisdom_to_string(); wisdom != nullptr) {
    text = wisdom;
    fftwf_free(wisdom);
  }
  return text;
}

std::string double_wisdom() {
  std::string text;
  if (char* wisdom = fftw_export_wisdom_to_string(); wisdom != nullptr) {
    text = wisdom;
    fftw_free(wisdom);
  }
  return text;
}

// Each planner reads its own part of the text and ignores what follows it; the double-precision
// part starts where its planner's heading does. Text that does not parse as plans is ignored.
void import_wisdom(const std::string& text) {
  fftwf_import_wisdom_from_string(text.c_str());
  const std::size_t heading = text.find(" fftw_wisdom");
  if (const std::size_t start = text.rfind('(', heading);
      heading != std::string::npos && start != std::string::npos) {
    fftw_import_wisdom_from_string(text.c_str() + start);
  }
}

// Planning overwrites the arrays, so it plans on arrays of its own. Each of FFTW's planners runs
// on one thread at a time: the constructor's, then under its own mutex.
void* make_plan(unsigned rigour) {
  const TransformBuffer<Complex> input = allocate_complex(HalfPoints);
  const TransformBuffer<Complex> output = allocate_complex(HalfPoints);
  return fftwf_plan_dft_1d(static_cast<int>(HalfPoints),
                           reinterpret_cast<fftwf_complex*>(input.get()),
                           reinterpret_cast<fftwf_complex*>(output.get()), FFTW_FORWARD, rigour);
}

void* make_wide_plan(std::size_t points, unsigned rigour) {
  const TransformBuffer<WideComplex> input = allocate_wide_complex(points);
  const TransformBuffer<WideComplex> output = allocate_wide_complex(points);
  return fftw_plan_dft_1d(static_cast<int>(points), reinterpret_cast<fftw_complex*>(input.get()),
                          reinterpret_cast<fftw_complex*>(output.get()), FFTW_FORWARD, rigour);
}

}  // namespace

std::string planner_version() {
  return fftwf_version;
}

void FftwFree::operator()(void* memory) const {
  fftwf_free(memory);
}

TransformBuffer<Complex> allocate_complex(std::size_t count) {
  return TransformBuffer<Complex>(reinterpret_cast<Complex*>(fftwf_alloc_complex(count)));
}

TransformBuffer<WideComplex> allocate_wide_complex(std::size_t count) {
  return TransformBuffer<WideComplex>(reinterpret_cast<WideComplex*>(fftw_alloc_complex(count)));
}

TransformBuffer<float> allocate_real(std::size_t count) {
  return TransformBuffer<float>(fftwf_alloc_real(count));
}

void Transform::operator()(const Complex* input, Complex* output) const {
  // FFTW's new-array execution does not write its input for an out-of-place complex transform.
  fftwf_execute_dft(static_cast<fftwf_plan>(plan_),
                    reinterpret_cast<fftwf_complex*>(const_cast<Complex*>(input)),
                    reinterpret_cast<fftwf_complex*>(output));
}

void WideTransform::operator()(const WideComplex* input, WideComplex* output) const {
  fftw_execute_dft(static_cast<fftw_plan>(plan_),
                   reinterpret_cast<fftw_complex*>(const_cast<WideComplex*>(input)),
                   reinterpret_cast<fftw_complex*>(output));
}

const SpectralPlan& SpectralPlan::instance(PlanCache* cache) {
  // Made once; static initialisation keeps concurrent first calls from planning twice.
  static const SpectralPlan* const plan = new SpectralPlan(cache);
  if (cache != nullptr && !plan->made_with_cache_) {
    // Planned before anyone gave a cache: what it measured is kept in the first one given, so
    // that the next run does not measure it again.
    std::call_once(plan->late_cache_, [cache] {
      if (std::string wisdom = plan->wisdom_text(); wisdom != cache->load()) {
        cache->save(wisdom);
      }
    });
  }
  return *plan;
}

SpectralPlan::SpectralPlan(PlanCache* cache) : made_with_cache_(cache != nullptr) {
  if (cache != nullptr) {
    import_wisdom(cache->load());
  }
  const std::string known_wisdom = single_wisdom() + double_wisdom();
  // Patient plans in the cache are taken up by measured planning as they are.
  measured_ = make_plan(FFTW_MEASURE);
  current_.store(measured_, std::memory_order_release);
  known_single_wisdom_ = single_wisdom();
  // Saved whenever this plan had to be measured: missing, stale or foreign plans are replaced.
  if (cache != nullptr) {
    if (std::string wisdom = wisdom_text(); wisdom != known_wisdom) {
      cache->save(wisdom);
    }
  }
}

std::string SpectralPlan::wisdom_text() const {
  std::string text;
  {
    const std::lock_guard known(known_single_mutex_);
    text = known_single_wisdom_;
  }
  const std::lock_guard planner(double_planner_mutex_);
  return text + double_wisdom();
}

WideTransform SpectralPlan::wide_transform() const {
  plan_wide(wide_, HalfPoints);
  return WideTransform(wide_.current.load(std::memory_order_acquire));
}

WideTransform SpectralPlan::long_wide_transform() const {
  plan_wide(long_wide_, LongHalfPoints);
  return WideTransform(long_wide_.current.load(std::memory_order_acquire));
}

// Each size on its first use only: measuring the long one takes many seconds, and only runs of
// consecutive blocks need it.
void SpectralPlan::plan_wide(WidePlan& plan, std::size_t points) const {
  std::call_once(plan.planning, [&] {
    std::shared_ptr<PlanCache> cache;
    {
      const std::lock_guard lock(patient_mutex_);
      cache = patient_cache_;
    }
    bool measured = false;
    {
      const std::lock_guard planner(double_planner_mutex_);
      const std::string known = double_wisdom();
      plan.measured = make_wide_plan(points, FFTW_MEASURE);
      plan.current.store(plan.measured, std::memory_order_release);
      measured = double_wisdom() != known;
    }
    if (cache != nullptr && measured) {
      cache->save(wisdom_text());
    }
    plan.planned.store(true, std::memory_order_release);
  });
}

void SpectralPlan::plan_patiently(std::shared_ptr<PlanCache> cache) const {
  const std::lock_guard lock(patient_mutex_);
  patient_cache_ = std::move(cache);
  patient_asked_.store(true, std::memory_order_release);
}

void SpectralPlan::start_patient_planning() const {
  if (!patient_asked_.load(std::memory_order_acquire) ||
      patient_started_.load(std::memory_order_relaxed) || patient_started_.exchange(true)) {
    return;
  }
  std::shared_ptr<PlanCache> cache;
  {
    const std::lock_guard lock(patient_mutex_);
    cache = patient_cache_;
  }
  // At the process's exit the planner takes normal time too: a sanitizer build's exit stops
  // every thread to look for leaks, and one that only gets idle time held that up for seconds on
  // a busy machine. The handler runs before the sanitizer's, which was registered first.
  std::atexit([] { SpectralPlan::instance().raise_patient_planner(); });
  std::thread planner([this, cache = std::move(cache)] { plan_in_background(cache); });
  // Lowered before it has done anything worth speaking of: SCHED_IDLE runs it only where no other
  // thread wants the processor (where that is refused, the thread takes the highest nice value).
  // Unless someone waits for it already: a waiter raises it, and whichever of the waiter, this
  // thread and the planner comes last sees what the others stored.
  const sched_param no_priority{};
  pthread_setschedparam(planner.native_handle(), SCHED_IDLE, &no_priority);
  if (patient_waited_for_.load()) {
    pthread_setschedparam(planner.native_handle(), SCHED_OTHER, &no_priority);
  }
  // Detached: the process may end while it plans, and it touches only this plan, which is never
  // destroyed, and the cache it shares.
  planner.detach();
}

namespace {

void take_normal_time(pid_t thread) {
  const sched_param no_priority{};
  sched_setscheduler(thread, SCHED_OTHER, &no_priority);
  setpriority(PRIO_PROCESS, static_cast<id_t>(thread), 0);
}

}  // namespace

void SpectralPlan::plan_in_background(const std::shared_ptr<PlanCache>& cache) const {
  planner_thread_.store(gettid());
  if (patient_waited_for_.load()) {
    take_normal_time(0);
  } else if (sched_getscheduler(0) != SCHED_IDLE) {
    constexpr int LowestPriorityNice = 19;
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), LowestPriorityNice);
  }
  // The measured plans stay alive: calls that took them before the switch still use them. Each
  // planner is held only while it plans, so that a measured plan wanted meanwhile of the other
  // precision is not held up for the minutes patient planning takes.
  const std::string known_wisdom = wisdom_text();
  {
    const std::lock_guard planner(single_planner_mutex_);
    if (void* patient = make_plan(FFTW_PATIENT); patient != nullptr) {
      current_.store(patient, std::memory_order_release);
    }
    const std::lock_guard known(known_single_mutex_);
    known_single_wisdom_ = single_wisdom();
  }
  const auto plan_wide_patiently = [this](std::size_t points, WidePlan& plan) {
    if (!plan.planned.load(std::memory_order_acquire)) {
      return;
    }
    const std::lock_guard planner(double_planner_mutex_);
    if (void* patient = make_wide_plan(points, FFTW_PATIENT); patient != nullptr) {
      plan.current.store(patient, std::memory_order_release);
    }
  };
  plan_wide_patiently(HalfPoints, wide_);
  plan_wide_patiently(LongHalfPoints, long_wide_);
  if (cache != nullptr) {
    if (std::string wisdom = wisdom_text(); wisdom != known_wisdom) {
      cache->save(wisdom);
    }
  }
  patient_done_.store(true, std::memory_order_release);
  patient_done_.notify_all();
}

void SpectralPlan::raise_patient_planner() const {
  patient_waited_for_.store(true);
  if (const pid_t planner = planner_thread_.load(); planner != 0) {
    take_normal_time(planner);
  }
}

void SpectralPlan::wait_for_patient_plan() const {
  start_patient_planning();
  // A plan someone waits for no longer takes idle time only: on a busy machine it would never
  // come.
  raise_patient_planner();
  patient_done_.wait(false, std::memory_order_acquire);
}

std::string SpectralPlan::description() const {
  char* text = fftwf_sprint_plan(static_cast<fftwf_plan>(current_.load(std::memory_order_acquire)));
  if (text == nullptr) {
    return {};
  }
  std::string description = text;
  std::free(text);
  return description;
}

}  // namespace kernels::spectral
