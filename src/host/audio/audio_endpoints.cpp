/*
 * Turns the command line's audio choices into open inputs and an output, and starts and stops the
 * devices among them. EndpointOpener opens line in, CD, microphone and output in that order. A
 * device that does not open becomes a fallback, told in one notice at the end, while an unknown
 * device name or a file that cannot be used ends the whole opening with an error. The resulting
 * AudioEndpoints hands its endpoints to the machine's configuration and keeps a separate list of
 * devices for start_devices() and stop_devices().
 */
#include "host/audio/audio_endpoints.h"

#include <chrono>

#include "host/audio/demo_programme.h"
#include "host/audio/device_input.h"
#include "host/audio/device_output.h"
#include "host/audio/sample_buffer_input.h"
#include "host/audio/sound_file_input.h"
#include "host/audio/wav_file_output.h"

namespace host {

namespace {

using Kind = EndpointChoice::Kind;
using Opened = common::Result<AudioEndpoints>;

// Devices that did not open, for the one line that says so.
struct Fallbacks {
  std::vector<std::string> silent_inputs;
  bool output_to_none = false;
  // Also the mark that something fell back: any() tests it, so add() must not leave it empty.
  std::string first_reason;

  void add(const std::string& reason) {
    if (!any()) {
      first_reason = reason.empty() ? "no reason given" : reason;
    }
  }
  bool any() const { return !first_reason.empty(); }

  // With the reason "busy", line in and CD silent and no output, the text is "quorvel: cannot open
  // the audio devices (busy); line in and CD are silent, the output goes nowhere".
  std::string line() const {
    const std::size_t devices = silent_inputs.size() + (output_to_none ? 1 : 0);
    std::string text = "quorvel: cannot open the audio device";
    text += devices > 1 ? "s (" : " (";
    text += first_reason + "); ";
    for (std::size_t i = 0; i < silent_inputs.size(); ++i) {
      if (i > 0) {
        text += i + 1 == silent_inputs.size() ? " and " : ", ";
      }
      text += silent_inputs[i];
    }
    if (!silent_inputs.empty()) {
      text += silent_inputs.size() > 1 ? " are silent" : " is silent";
      text += output_to_none ? ", " : "";
    }
    if (output_to_none) {
      text += "the output goes nowhere";
    }
    return text;
  }
};

class EndpointOpener {
 public:
  EndpointOpener(const AudioOptions& options, std::ostream& notices)
      : options_(options), notices_(notices) {}

  // `option` and `label` name the input in messages. Done (perhaps silent, a device that did not
  // open being a fallback), or why the command line's choice cannot be.
  common::Result<void> open_input(const EndpointChoice& choice, std::string_view option,
                                  std::string label, std::shared_ptr<pc::AudioInput>& input) {
    switch (choice.kind) {
      case Kind::Device: {
        auto opened = DeviceInput::open(choice.name, label, notices_);
        if (!opened) {
          // Only a name the user gave and the system does not know is an error; any other failure
          // to open leaves `input` as it was and goes on as a fallback.
          if (choice.name && SdlAudioDevice::unknown_device(opened.error())) {
            return common::Failure{std::string(option) + ": no capture device is named '" +
                                   *choice.name + "' (--list-devices lists them)"};
          }
          fallbacks_.silent_inputs.push_back(std::move(label));
          fallbacks_.add(opened.error());
          return {};
        }
        // The device's address is taken before the next line moves the pointer out of `opened`.
        // The list does not own the device.
        endpoints_.devices.push_back(&(*opened)->device());
        input = std::move(*opened);
        return {};
      }
      case Kind::File: {
        // A File choice must carry a name, as it is dereferenced unchecked here and in
        // open_output().
        auto opened = SoundFileInput::open(*choice.name, options_.loop_inputs);
        if (!opened) {
          return common::Failure{std::string(option) + ": " + opened.error()};
        }
        input = std::move(*opened);
        return {};
      }
      case Kind::Demo:
        input = std::make_shared<SampleBufferInput>(demo_programme(), true);
        return {};
      // No input object is made; the pointer stays as the caller passed it.
      case Kind::Silence:
      case Kind::None:
        return {};
    }
    return {};
  }

  // Follows open_input()'s rules for devices and files. For the other kinds it does nothing, and
  // the output pointer stays empty.
  common::Result<void> open_output(const EndpointChoice& choice) {
    std::shared_ptr<pc::AudioOutput>& output = endpoints_.output;
    if (choice.kind == Kind::Device) {
      auto opened = DeviceOutput::open(choice.name, notices_);
      if (!opened) {
        if (choice.name && SdlAudioDevice::unknown_device(opened.error())) {
          return common::Failure{"--output: no playback device is named '" + *choice.name +
                                 "' (--list-devices lists them)"};
        }
        fallbacks_.output_to_none = true;
        fallbacks_.add(opened.error());
        return {};
      }
      endpoints_.devices.push_back(&(*opened)->device());
      output = std::move(*opened);
    } else if (choice.kind == Kind::File) {
      auto created = WavFileOutput::create(*choice.name, notices_);
      if (!created) {
        return common::Failure{"--output: " + created.error()};
      }
      output = std::move(*created);
    }
    return {};
  }

  // To be called once, since it moves the endpoints out. The first refusal returns at once, and
  // what was opened before it is let go with the opener.
  Opened open_all() {
    if (auto opened = open_input(options_.line_in, "--line-in", "line in", endpoints_.line_in);
        !opened) {
      return opened.failure();
    }
    if (auto opened = open_input(options_.cd, "--cd", "CD", endpoints_.cd); !opened) {
      return opened.failure();
    }
    if (auto opened = open_input(options_.microphone, "--mic", "microphone", endpoints_.microphone);
        !opened) {
      return opened.failure();
    }
    if (auto opened = open_output(options_.output); !opened) {
      return opened.failure();
    }
    // Told only after all four have been tried, so that one line covers every fallback; after a
    // refusal the error stands alone.
    if (fallbacks_.any()) {
      notices_ << fallbacks_.line() << "\n";
    }
    return std::move(endpoints_);
  }

 private:
  const AudioOptions& options_;
  std::ostream& notices_;
  AudioEndpoints endpoints_;
  Fallbacks fallbacks_;
};

}  // namespace

void AudioEndpoints::connect_to(pc::MachineConfig& config) const {
  config.line_in = line_in;
  config.cd = cd;
  config.microphone = microphone;
  config.output = output;
}

void AudioEndpoints::start_devices(const std::function<void()>& on_news) const {
  for (SdlAudioDevice* device : devices) {
    device->start(on_news);
  }
}

void AudioEndpoints::stop_devices() const {
  // All close at once, so that devices that hang cost the exit one wait, not one each.
  for (SdlAudioDevice* device : devices) {
    device->begin_close();
  }
  // Fixed once, before the first wait: taken inside the loop it would give each device a full
  // CloseWait of its own.
  const auto deadline = std::chrono::steady_clock::now() + SdlAudioDevice::CloseWait;
  for (SdlAudioDevice* device : devices) {
    device->finish_close(deadline);
  }
}

common::Result<AudioEndpoints> open_audio_endpoints(const AudioOptions& options,
                                                    std::ostream& notices) {
  return EndpointOpener(options, notices).open_all();
}

}  // namespace host
