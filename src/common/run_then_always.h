// Runs a piece of work and always its clean-up after it, however the work
// ended.
#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace updater {

// Runs `body`, then `cleanup` whether `body` returned or raised; then
// raises `body`'s failure again, or returns what `body` returned. A failure
// of `cleanup` is raised in place of whatever `body` did: the clean-up is
// what the caller must hear about (a service left stopped, a database left
// shut down).
template <typename Body, typename Cleanup>
auto RunThenAlways(Body&& body, Cleanup&& cleanup) -> std::invoke_result_t<Body&> {
  using Result = std::invoke_result_t<Body&>;
  std::exception_ptr failure;
  if constexpr (std::is_void_v<Result>) {
    try {
      body();
    } catch (...) {
      failure = std::current_exception();
    }
    cleanup();
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<Result> result;
    try {
      result.emplace(body());
    } catch (...) {
      failure = std::current_exception();
    }
    cleanup();
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
  }
}

}  // namespace updater
