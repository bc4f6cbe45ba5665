#pragma once

// The one result type for operations that can fail: a value, or the text an
// operator or a log can be given about why there is none. Exceptions are kept
// for leaving the program.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace base {

// Why an operation failed, in words fit to show.
struct Error {
  std::string message;
};

inline Error fail(std::string message) {
  return Error{std::move(message)};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  [[nodiscard]] bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & {
    assert(has_value());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(has_value());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(has_value());
    return std::get<0>(std::move(state_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? std::get<0>(state_) : static_cast<T>(std::forward<U>(fallback));
  }

  const std::string& error() const {
    assert(!has_value());
    return std::get<1>(state_).message;
  }

 private:
  std::variant<T, Error> state_;
};

// Success carries nothing; a default-made Result<void> is a success.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : failed_(true), error_(std::move(error.message)) {}

  [[nodiscard]] bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  const std::string& error() const {
    assert(failed_);
    return error_;
  }

 private:
  bool failed_ = false;
  std::string error_;
};

using Status = Result<void>;

}  // namespace base
