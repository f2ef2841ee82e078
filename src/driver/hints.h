// Hints: after the report of an error, a line that says what to write instead,
// for the mistakes that users of other assemblers (NASM, MASM, FASM) make most.
#pragma once

#include <string>
#include <string_view>

namespace kestral {

/// What to write instead, for the error `message` on the current line; "" when
/// no hint fits. Read from the message and the line's text only.
std::string HintFor(std::string_view message);

/// The hint as it is printed on standard error: "FILE:LINE: note: HINT" with
/// -Xgnu, "Hint: HINT" without.
std::string HintLine(const std::string& hint);

}  // namespace kestral
