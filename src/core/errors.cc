// The message travels as it was raised; nothing is printed on the way.
#include "core/errors.h"

#include <utility>

namespace kestral {

void ReportError(std::string message) { throw AssemblyError{std::move(message)}; }

}  // namespace kestral
