/*
 * Describe writes a SystemError as "call(path): text (code)", leaving out "(path)" when it is
 * empty, and ResultMisused reports on standard error and aborts.
 */
#include "platform/result.h"

#include <cstdio>
#include <cstdlib>

namespace updater::platform {

std::string SystemError::Describe() const {
  std::string out = call;
  if (!path.empty()) out += "(" + path + ")";
  out += ": ";
  out += text.empty() ? std::string("error") : text;
  out += " (" + std::to_string(code) + ")";
  return out;
}

void ResultMisused(const char* what) {
  std::fprintf(stderr, "updater: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace updater::platform
