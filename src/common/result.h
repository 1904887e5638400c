#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace common {

// Why something could not be done: a one-line message. Every Result takes one, whatever its
// value's type, so that a failure passes up as it is: `return opened.failure();`.
struct Failure {
  std::string message;
};

// A value, or a one-line message saying why there is none.
template <class T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}            // NOLINT(google-explicit-constructor)
  Result(Failure failure) : state_(std::move(failure)) {}  // NOLINT(google-explicit-constructor)
  static Result failure(std::string message) { return Failure{std::move(message)}; }

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return failure().message; }
  const Failure& failure() const { return std::get<Failure>(state_); }

 private:
  std::variant<T, Failure> state_;
};

// Done, or a one-line message saying why not: `return {};` when done.
template <>
class Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)) {}  // NOLINT(google-explicit-constructor)
  static Result failure(std::string message) { return Failure{std::move(message)}; }

  bool ok() const { return !failure_.has_value(); }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return failure().message; }
  const Failure& failure() const { return failure_.value(); }

 private:
  std::optional<Failure> failure_;
};

}  // namespace common
