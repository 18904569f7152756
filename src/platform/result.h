// Results of platform calls. Nothing in the platform layer throws: a call
// returns its value or a SystemError that names the call, the path it was
// about, the native error code and the system's own text. The layers above
// decide what is fatal and raise the operator's message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace updater::platform {

struct SystemError {
  std::string call;  // the native call that failed, e.g. "CreateDirectoryW", "mkdir"
  std::string path;  // what the call was about; may be empty
  int64_t code = 0;  // GetLastError() or errno
  std::string text;  // the system's description, UTF-8

  // "call(path): text (code)", for logs and for messages that have no
  // specified text of their own.
  std::string Describe() const;
};

// Asking a Result for what it does not hold is a fault of the program, not
// of the machine: it is reported on standard error and the process aborts,
// in every build, rather than read past the end of a value.
[[noreturn]] void ResultMisused(const char* what);

// A value, or the failure `E` that prevented it: the one result type of the
// product. The platform's calls fail with a SystemError; the rooms above
// name their own failure types (a client library that could not be loaded,
// a parameter block item too long). `T` and `E` must differ.
template <typename T, typename E = SystemError>
class [[nodiscard]] Result {
 public:
  Result(T value)
      : content_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(E error) : content_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return content_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only when ok(); otherwise the process aborts.
  const T& value() const& { return *Value(); }
  T& value() & { return *Value(); }
  // By value: a reference into a temporary Result would dangle (as in
  // `for (auto& entry : files.ListFolder(folder).value())`).
  T value() && { return std::move(*Value()); }
  const T& operator*() const& { return *Value(); }
  const T* operator->() const { return Value(); }

  // Only when !ok(); otherwise the process aborts.
  const E& error() const {
    if (ok()) ResultMisused("error() of a Result that holds a value");
    return std::get<1>(content_);
  }

 private:
  const T* Value() const {
    if (!ok()) ResultMisused("value() of a Result that holds a failure");
    return &std::get<0>(content_);
  }
  T* Value() {
    if (!ok()) ResultMisused("value() of a Result that holds a failure");
    return &std::get<0>(content_);
  }

  std::variant<T, E> content_;
};

// Success, or the SystemError of a call that returns no value.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(SystemError error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  static Status Ok() { return Status(); }

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Only when !ok(); otherwise the process aborts.
  const SystemError& error() const {
    if (!error_) ResultMisused("error() of a Status that holds no failure");
    return *error_;
  }

 private:
  std::optional<SystemError> error_;
};

}  // namespace updater::platform
