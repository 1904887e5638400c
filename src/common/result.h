/*
 * Lets a function hand back either a value or a message, with a variant holding one of the two.
 * Callers must test before they read, since std::get throws std::bad_variant_access on the wrong
 * side.
 */
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace common {

// A value, or a one-line message saying why there is none.
template <class T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  static Result failure(std::string message) { return Result(Failure{std::move(message)}); }

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return std::get<Failure>(state_).message; }

 private:
  // A type of its own, so that even a Result<std::string> can tell a value from an error.
  struct Failure {
    std::string message;
  };
  explicit Result(Failure failure) : state_(std::move(failure)) {}
  std::variant<T, Failure> state_;
};

}  // namespace common
