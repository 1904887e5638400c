#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace pc {

enum class PortDirection : std::uint8_t { Read, Write };

struct PortAccess {
  std::uint16_t port;
  std::uint8_t value;
  PortDirection direction;
  bool unknown_command = false;  // a write the device dropped as a command it does not know
  bool operator==(const PortAccess&) const = default;
};

// One device port: what a read answers and what a write does (either may be empty).
template <class Device>
struct PortEntry {
  std::uint16_t offset;
  std::uint8_t (Device::*read)();
  void (Device::*write)(std::uint8_t value);
};

// The I/O space. Ports nobody answers read 0xFF and ignore writes; those accesses are counted.
class PortBus {
 public:
  using ReadHandler = std::function<std::uint8_t()>;
  using WriteHandler = std::function<void(std::uint8_t)>;

  PortBus();

  template <class Device>
  void register_ports(std::uint16_t base, Device& device,
                      std::span<const PortEntry<Device>> table) {
    for (const PortEntry<Device>& entry : table) {
      const auto port = static_cast<std::uint16_t>(base + entry.offset);
      ReadHandler read;
      WriteHandler write;
      if (entry.read != nullptr) {
        read = [&device, fn = entry.read] { return (device.*fn)(); };
      }
      if (entry.write != nullptr) {
        write = [&device, fn = entry.write](std::uint8_t value) { (device.*fn)(value); };
      }
      map(port, std::move(read), std::move(write));
    }
  }

  void map(std::uint16_t port, ReadHandler read, WriteHandler write);

  std::uint8_t in(std::uint16_t port);
  void out(std::uint16_t port, std::uint8_t value);

  // Tests watch every access in order.
  void start_log();
  std::vector<PortAccess> take_log();
  std::uint64_t unknown_accesses() const { return unknown_accesses_; }
  // Called by a write handler that drops the byte as a command it does not know: the logged
  // write says so.
  void mark_unknown_command();

 private:
  struct Handlers {
    ReadHandler read;
    WriteHandler write;
  };
  std::vector<Handlers> handlers_;  // one per port
  bool logging_ = false;
  std::vector<PortAccess> log_;
  std::optional<std::size_t> logged_write_;  // the entry of the latest write, if logged
  std::uint64_t unknown_accesses_ = 0;
};

}  // namespace pc
