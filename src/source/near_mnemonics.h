// Words that are nearly mnemonics: an 8086 mnemonic one letter away from a
// word, and the instructions of the later processors, which this assembler
// does not know. They name what was likely meant, for warnings and hints.
#pragma once

#include <string_view>

namespace kestral {

/// True when `a` becomes `b` by one letter changed, added or dropped, or by two
/// neighbouring letters swapped.
bool OneEditApart(std::string_view a, std::string_view b);

/// The first 8086 mnemonic one edit from `word` (STOSBB gives STOSB); "" for
/// none, and for a word of fewer than three characters, a word with a digit
/// (LOOP1 names a loop) or a mnemonic itself.
std::string_view NearMnemonic(std::string_view word);

/// The processor that brought the instruction `word` ("80186" for PUSHA); ""
/// for a word that is no instruction of a later processor.
std::string_view LaterProcessorOf(std::string_view word);

/// Warns when the current line is a word alone, without a colon, that is a
/// later processor's instruction or one letter from an 8086 mnemonic: it is a
/// label and writes nothing.
void WarnAboutLoneWord();

}  // namespace kestral
