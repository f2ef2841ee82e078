// The scan of a line: one pass, sixteen characters at a time where the
// processor has SSE2 (a plain loop elsewhere), that copies the line upper-cased
// and marks its blanks, semicolons, quotes, commas and colons in bit sets; the
// fields are then found from the bits. Beside it, the quote rules: the comment's
// start with quotes paired from the right, and upper-casing outside quotes.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace kestral {

// One bit per character of a line of at most 256: bit i of word i / 64 stands
// for character i. Only the words that hold the line are filled, and their bits
// past the line's end are clear.
using CharBits = std::array<std::uint64_t, 4>;

struct LineMarks {
  CharBits blank;  // blank or tab
  CharBits semicolon;
  CharBits quote;
  CharBits comma;
  CharBits colon;
  std::size_t words;  // how many words are filled
};

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The first position in [at, limit) whose bit is `set`, or `limit`; `limit` is
// at most the line's length.
template <bool set>
inline std::size_t NextWith(const CharBits& bits, std::size_t at, std::size_t limit) {
  if (limit <= 64) {
    // Most lines fit one word: the answer is taken without a branch on the bits.
    const std::uint64_t from = at < 64 ? ~std::uint64_t{0} << at : 0;
    std::uint64_t v = (set ? bits[0] : ~bits[0]) & from;
    std::size_t found = v == 0 ? 64 : static_cast<std::size_t>(std::countr_zero(v));
    return found < limit ? found : limit;
  }
  for (std::size_t w = at >> 6; (w << 6) < limit; ++w) {
    std::uint64_t v = set ? bits[w] : ~bits[w];
    if (w == at >> 6) v &= ~std::uint64_t{0} << (at & 63);
    if (v != 0) {
      std::size_t found = (w << 6) + static_cast<std::size_t>(std::countr_zero(v));
      return found < limit ? found : limit;
    }
  }
  return limit;
}

// True when the character at `at` is a blank or a tab.
inline bool IsBlankAt(const LineMarks& marks, std::size_t at) {
  return ((marks.blank[at >> 6] >> (at & 63)) & 1) != 0;
}

inline std::size_t NextSet(const CharBits& bits, std::size_t at, std::size_t limit) {
  return NextWith<true>(bits, at, limit);
}
inline std::size_t NextClear(const CharBits& bits, std::size_t at, std::size_t limit) {
  return NextWith<false>(bits, at, limit);
}

// The last position in [from, to) whose bit is set, or kNone; from < to.
inline std::size_t LastSet(const CharBits& bits, std::size_t from, std::size_t to) {
  for (std::size_t w = (to - 1) >> 6;; --w) {
    std::uint64_t v = bits[w];
    if (w == (to - 1) >> 6 && ((to & 63) != 0)) v &= (std::uint64_t{1} << (to & 63)) - 1;
    if (w == from >> 6) v &= ~std::uint64_t{0} << (from & 63);
    if (v != 0) return (w << 6) + 63 - static_cast<std::size_t>(std::countl_zero(v));
    if (w == from >> 6) return kNone;
  }
}

// True when the marked line holds a quote.
inline bool HasQuote(const LineMarks& marks) {
  std::uint64_t any = 0;
  for (std::size_t w = 0; w < marks.words; ++w) any |= marks.quote[w];
  return any != 0;
}

/// Marks the characters of `in` (n of them, 1 to 256) and writes them
/// upper-cased to `out`. Both are read or written in whole blocks of 16, so up
/// to 15 bytes past n.
void ScanLine(const char* in, std::size_t n, char* out, LineMarks& marks);

#if defined(__SSE2__)
/// The same for a line that starts at `in` and ends at the first LF among the
/// `available` bytes there, when that LF is within the first 64: gives the
/// line's length, or kNone when its end lies further.
std::size_t ScanToLineEnd(const char* in, std::size_t available, char* out, LineMarks& marks);
#endif

/// Upper-cases the letters a to z of the n characters at `text` outside quotes.
void UpperCaseInPlace(char* text, std::size_t n);

/// The length of the n characters at `text` before the comment, which starts
/// at the first semicolon outside quotes; a quote in the comment is part of
/// it. Stops with "String not closed" when a quote before the comment is left
/// open (showing the line cut at the leftmost semicolon outside the quotes as
/// paired from the right-hand end, as it has always been shown).
std::size_t CommentStart(const char* text, std::size_t n);

}  // namespace kestral
