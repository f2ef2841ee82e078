// Assembly errors. Every error is fatal: ReportError throws, and only RunKestral
// catches, prints the report (driver/error_report.h) and ends the run with exit
// code 1. The failures of the platform layer are platform/failures.h.
#pragma once

#include <string>

namespace kestral {

/// An assembly error on its way to the report; not a std::exception.
struct AssemblyError {
  std::string message;
};

/// Stops the run with `message`; never returns.
[[noreturn]] void ReportError(std::string message);

}  // namespace kestral
