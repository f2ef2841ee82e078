// DB, DW, DS, DBE and DWE: bytes and strings, words, a run of zero bytes, and
// the contents of another file. Pass 2 counts with the same scan that pass 3
// emits with, so both agree on the length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "encoder/form.h"

namespace kestral {

/// The form of the current DB, DW, DS, DBE or DWE statement: its items as the tail.
Form SelectDataDirective();

/// Pass 2: the length in bytes of the data tail `tail` with the operand `text`;
/// for DBE and DWE the file's size, stopping with " does not exist".
std::uint16_t DataLength(Tail tail, std::string_view text);

/// Pass 3: emits the units of the data tail `tail` with the operand `text`.
void EmitData(Tail tail, std::string_view text);

/// Pass 2, for the statement's code: appends the units of DB or DW `tail` with
/// the operand `text` to state.DataUnits (a byte each for DB, the low and then
/// the high byte for DW) and gives their count; for DS the count of zero bytes.
/// A DW item OFFSET(NAME), alone or with a number added or taken away, goes to
/// state.DataLabels. Reads every item as EmitData would, and stops where it
/// would.
std::uint16_t ReadDataUnits(Tail tail, std::string_view text);

/// Pass 3: emits the `count` units of DB or DW `tail` that ReadDataUnits kept
/// from `at` in state.DataUnits, or DS's `count` zero bytes, as EmitData emits
/// them.
void EmitDataUnits(Tail tail, std::size_t at, std::uint16_t count);

/// Makes the file of a DBE or DWE statement on the current line known as an
/// input, for sources that pass 2 does not size, so that every input is known
/// before pass 3 creates the outputs; stops the run when it is one of them.
void CheckIncludeFileName();

}  // namespace kestral
