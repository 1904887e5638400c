#include "host/audio/demo_programme.h"

#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

#include "host_files/sample_format.h"
#include "pc/audio_endpoint.h"

namespace host {

namespace {

constexpr double RateHz = pc::EndpointSampleRateHz;
constexpr double TwoPi = 2.0 * std::numbers::pi;

// Deterministic noise (xorshift32): the same programme on every host and at every start.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed) {}
  // Uniform in -1 .. +1.
  double next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  std::uint32_t state_;
};

double note_hz(int semitones_from_a4) {
  return 440.0 * std::pow(2.0, semitones_from_a4 / 12.0);
}

// The programme in -1 .. +1 while it is being mixed.
class Mix {
 public:
  Mix() : samples_(DemoProgrammeSamples, 0.0) {}

  std::size_t at(double seconds) const { return static_cast<std::size_t>(seconds * RateHz); }

  // Adds `wave(t)` (t in seconds from `start`) for `duration` seconds.
  template <class Wave>
  void add(double start, double duration, Wave wave) {
    const std::size_t first = at(start);
    const std::size_t end = std::min(at(start + duration), samples_.size());
    for (std::size_t i = first; i < end; ++i) {
      samples_[i] += wave(static_cast<double>(i - first) / RateHz);
    }
  }

  std::vector<std::uint8_t> to_card_samples() const {
    std::vector<std::uint8_t> out;
    out.reserve(samples_.size());
    for (const double value : samples_) {
      out.push_back(host_files::to_card_sample(static_cast<float>(value)));
    }
    return out;
  }

 private:
  std::vector<double> samples_;
};

// Bells: inharmonic partials dying away, a new strike every 0.7 s over the last one's ring.
void add_chimes(Mix& mix, double start) {
  constexpr std::array<int, 10> Notes{3, 7, 10, 15, 10, 7, 12, 3, 5, 15};
  constexpr std::array<double, 4> Partials{1.0, 2.76, 5.40, 8.93};
  for (std::size_t k = 0; k < Notes.size(); ++k) {
    const double base = note_hz(Notes[k]);
    mix.add(start + 0.7 * static_cast<double>(k), 1.4, [base, &Partials](double t) {
      double value = 0;
      for (std::size_t p = 0; p < Partials.size(); ++p) {
        const double decay = std::exp(-t * (1.5 + 1.5 * static_cast<double>(p)));
        value += decay * std::sin(TwoPi * base * Partials[p] * t) / static_cast<double>(p + 1);
      }
      return 0.35 * value;
    });
  }
}

// Sweeps up and down, each a different span, with a breath of floor between.
void add_chirps(Mix& mix, double start) {
  struct Chirp {
    double from_hz;
    double to_hz;
    double seconds;
  };
  constexpr std::array<Chirp, 9> Chirps{{{150, 1400, 0.6},
                                         {1400, 200, 0.6},
                                         {300, 900, 0.4},
                                         {300, 900, 0.4},
                                         {1800, 250, 0.9},
                                         {200, 600, 0.5},
                                         {600, 200, 0.5},
                                         {250, 2000, 1.0},
                                         {900, 450, 0.7}}};
  double at = start;
  for (const Chirp& chirp : Chirps) {
    const double rate = (chirp.to_hz - chirp.from_hz) / chirp.seconds;
    mix.add(at, chirp.seconds, [chirp, rate](double t) {
      const double envelope = std::min({1.0, t / 0.02, (chirp.seconds - t) / 0.02});
      return 0.55 * envelope * std::sin(TwoPi * (chirp.from_hz * t + rate * t * t / 2));
    });
    at += chirp.seconds + 0.15;
  }
}

// A short tune of organ notes: a fundamental with odd harmonics, struck and sustained.
void add_tune(Mix& mix, double start) {
  struct Note {
    int semitones;
    double beats;
  };
  constexpr std::array<Note, 22> Tune{{{-5, 1}, {-5, 1}, {-3, 2}, {-5, 2}, {0, 2}, {-1, 4},
                                       {-5, 1}, {-5, 1}, {-3, 2}, {-5, 2}, {2, 2}, {0, 4},
                                       {-5, 1}, {-5, 1}, {7, 2},  {4, 2},  {0, 2}, {-1, 2},
                                       {-3, 2}, {5, 1},  {5, 1},  {4, 2}}};
  constexpr double BeatSeconds = 0.22;
  double at = start;
  for (const Note& note : Tune) {
    const double hz = note_hz(note.semitones);
    const double seconds = note.beats * BeatSeconds;
    mix.add(at, seconds, [hz, seconds](double t) {
      const double envelope = std::min(1.0, t / 0.01) * (0.45 + 0.55 * std::exp(-t * 6.0)) *
                              std::min(1.0, (seconds - t) / 0.02);
      const double phase = TwoPi * hz * t;
      return 0.5 * envelope * (std::sin(phase) + std::sin(3 * phase) / 3 + std::sin(5 * phase) / 5);
    });
    at += seconds;
  }
}

// Bursts of noise of different lengths and colours: hiss, rumble and clicks.
void add_noise_bursts(Mix& mix, double start) {
  struct Burst {
    double seconds;
    double smoothing;  // 0: white; towards 1: darker
    double level;
  };
  constexpr std::array<Burst, 10> Bursts{{{0.30, 0.0, 0.6},
                                          {0.15, 0.0, 0.6},
                                          {0.60, 0.7, 0.8},
                                          {0.25, 0.3, 0.7},
                                          {0.80, 0.0, 0.4},
                                          {0.20, 0.85, 0.9},
                                          {0.20, 0.85, 0.9},
                                          {0.50, 0.5, 0.7},
                                          {0.35, 0.0, 0.5},
                                          {0.90, 0.6, 0.6}}};
  Noise noise(0x5eed1234U);
  double at = start;
  for (const Burst& burst : Bursts) {
    double previous = 0;
    mix.add(at, burst.seconds, [&](double t) {
      previous = burst.smoothing * previous + (1 - burst.smoothing) * noise.next();
      const double envelope = std::min({1.0, t / 0.005, (burst.seconds - t) / 0.03});
      return burst.level * envelope * previous / (1 - burst.smoothing * 0.6);
    });
    at += burst.seconds + 0.2;
  }
}

// A siren: a tone swinging up and down at a few times a second.
void add_siren(Mix& mix, double start, double seconds) {
  mix.add(start, seconds, [seconds](double t) {
    const double envelope = std::min({1.0, t / 0.05, (seconds - t) / 0.05});
    // Phase of 500 Hz ± 250 Hz swung at 2.5 Hz.
    const double phase = TwoPi * 500 * t - 250 / 2.5 * std::cos(TwoPi * 2.5 * t);
    return 0.5 * envelope * std::sin(phase);
  });
}

// Plucked strings (Karplus-Strong): a shape ringing round a delay line whose gentle averaging
// dulls and damps it.
void add_plucks(Mix& mix, double start) {
  constexpr std::array<int, 12> Notes{-12, -5, 0, 4, -10, -3, 2, 5, -12, -8, -5, 0};
  Noise noise(0xc0ffee01U);
  for (std::size_t k = 0; k < Notes.size(); ++k) {
    const auto period = static_cast<std::size_t>(RateHz / note_hz(Notes[k]));
    // A sawtooth roughened with noise: the string's shape when it is let go.
    std::vector<double> line(period);
    for (std::size_t i = 0; i < period; ++i) {
      line[i] = 0.6 * (2.0 * static_cast<double>(i) / static_cast<double>(period) - 1) +
                0.4 * noise.next();
    }
    std::size_t index = 0;
    mix.add(start + 0.6 * static_cast<double>(k), 1.2, [&](double t) {
      const double value = line[index];
      const std::size_t next = (index + 1) % period;
      line[index] = 0.999 * (0.85 * line[index] + 0.15 * line[next]);
      index = next;
      return 0.5 * std::min(1.0, (1.2 - t) / 0.05) * value;
    });
  }
}

// A chord that trembles, swelling in and out.
void add_pad(Mix& mix, double start, double seconds) {
  constexpr std::array<int, 4> Chord{-9, -5, -2, 3};
  mix.add(start, seconds, [seconds, &Chord](double t) {
    double value = 0;
    for (const int note : Chord) {
      value += std::sin(TwoPi * note_hz(note) * t);
    }
    const double tremolo = 0.7 + 0.3 * std::sin(TwoPi * 6 * t);
    const double swell = 0.6 + 0.4 * std::sin(TwoPi * t / seconds * 3);
    const double envelope = std::min({1.0, t / 0.1, (seconds - t) / 0.1});
    return 0.16 * value * tremolo * swell * envelope;
  });
}

// Bird calls: phrases of short, fast-falling whistles.
void add_trills(Mix& mix, double start) {
  constexpr std::array<int, 6> PhraseCalls{6, 3, 8, 4, 6, 5};
  double at = start;
  for (std::size_t phrase = 0; phrase < PhraseCalls.size(); ++phrase) {
    const double top_hz = 1500 + 150 * static_cast<double>(phrase);
    for (int call = 0; call < PhraseCalls[phrase]; ++call) {
      mix.add(at, 0.07, [top_hz](double t) {
        const double envelope = std::sin(std::numbers::pi * t / 0.07);
        return 0.6 * envelope * std::sin(TwoPi * (top_hz * t - 6000 * t * t));
      });
      at += 0.09;
    }
    at += 0.12;
  }
}

// A drum pattern: kicks whose pitch drops, and snares of noise over a tone.
void add_drums(Mix& mix, double start) {
  constexpr std::string_view Pattern = "k.s.k.sskks.k.s.k.sskk.sksks";
  constexpr double StepSeconds = 0.2;
  Noise noise(0xd2d2d2d2U);
  for (std::size_t step = 0; step < Pattern.size(); ++step) {
    const double at = start + StepSeconds * static_cast<double>(step);
    if (Pattern[step] == 'k') {
      mix.add(at, 0.28, [](double t) {
        const double phase = TwoPi * (60 * t + 120 / 18.0 * (1 - std::exp(-18 * t)));
        return 0.9 * std::exp(-7 * t) * std::sin(phase);
      });
    } else if (Pattern[step] == 's') {
      mix.add(at, 0.22, [&noise](double t) {
        return std::exp(-9 * t) * (0.5 * noise.next() + 0.3 * std::sin(TwoPi * 190 * t));
      });
    }
  }
}

std::vector<std::uint8_t> make_demo_programme() {
  Mix mix;
  // The floor: a faint hiss under everything, never a flat line.
  Noise hiss(0x0f100f10U);
  mix.add(0, 60, [&hiss](double) { return 0.05 * hiss.next(); });
  add_chimes(mix, 0.2);
  add_chirps(mix, 8.0);
  add_tune(mix, 15.2);
  add_noise_bursts(mix, 24.3);
  add_siren(mix, 30.8, 5.0);
  add_plucks(mix, 36.1);
  add_pad(mix, 43.9, 6.0);
  add_trills(mix, 50.2);
  add_drums(mix, 53.9);
  return mix.to_card_samples();
}

}  // namespace

std::shared_ptr<const std::vector<std::uint8_t>> demo_programme() {
  static const auto programme =
      std::make_shared<const std::vector<std::uint8_t>>(make_demo_programme());
  return programme;
}

}  // namespace host
