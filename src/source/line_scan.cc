// The SSE2 scan compares each block of 16 characters with every mark at once
// and upper-cases it by a masked subtraction; the plain loop does the same a
// character at a time, for processors without SSE2.
#include "source/line_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/assembly_state.h"
#include "core/errors.h"

namespace kestral {
namespace {

#if defined(__SSE2__)
// One block of 16 characters: a bit per character for each kind of mark, and
// the block written upper-cased to `out`.
struct BlockMarks {
  std::uint64_t blank, semicolon, quote, comma, colon, line_feed;
};

inline BlockMarks ScanBlock(const char* in, char* out) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  auto bits = [](__m128i hit) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hit)));
  };
  auto is = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  // Signed compares: bytes from 80h are negative and no letter.
  const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('a' - 1)),
                                      _mm_cmpgt_epi8(_mm_set1_epi8('z' + 1), v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_sub_epi8(v, _mm_and_si128(lower, _mm_set1_epi8(0x20))));
  return {bits(_mm_or_si128(is(' '), is('\t'))), bits(is(';')), bits(is('\'')), bits(is(',')),
          bits(is(':')),                          bits(is('\n'))};
}

// Adds a block's marks at `shift` to the word `w` of the line's marks.
inline void AddBlock(LineMarks& marks, std::size_t w, const BlockMarks& block, int shift) {
  marks.blank[w] |= block.blank << shift;
  marks.semicolon[w] |= block.semicolon << shift;
  marks.quote[w] |= block.quote << shift;
  marks.comma[w] |= block.comma << shift;
  marks.colon[w] |= block.colon << shift;
}

// Clears the marks of word `w` past the line's end.
inline void KeepWord(LineMarks& marks, std::size_t w, std::uint64_t keep) {
  marks.blank[w] &= keep;
  marks.semicolon[w] &= keep;
  marks.quote[w] &= keep;
  marks.comma[w] &= keep;
  marks.colon[w] &= keep;
}
#endif

inline void ClearWord(LineMarks& marks, std::size_t w) {
  marks.blank[w] = marks.semicolon[w] = marks.quote[w] = marks.comma[w] = marks.colon[w] = 0;
}

}  // namespace

void ScanLine(const char* in, std::size_t n, char* out, LineMarks& marks) {
  marks.words = (n + 63) / 64;
#if defined(__SSE2__)
  for (std::size_t w = 0; w < marks.words; ++w) {
    ClearWord(marks, w);
    // The last word needs only the blocks that hold the line.
    const std::size_t blocks = w + 1 == marks.words ? (n - w * 64 + 15) / 16 : 4;
    for (std::size_t part = 0; part < blocks; ++part) {
      const std::size_t at = w * 64 + part * 16;
      AddBlock(marks, w, ScanBlock(in + at, out + at), static_cast<int>(part * 16));
    }
  }
  if ((n & 63) != 0) KeepWord(marks, marks.words - 1, (std::uint64_t{1} << (n & 63)) - 1);
#else
  auto IsBlank = [](char c) { return c == ' ' || c == '\t'; };
  for (std::size_t w = 0; w < marks.words; ++w) ClearWord(marks, w);
  for (std::size_t at = 0; at < n; ++at) {
    const char c = in[at];
    const std::uint64_t bit = std::uint64_t{1} << (at & 63);
    const std::size_t w = at >> 6;
    if (IsBlank(c)) marks.blank[w] |= bit;
    if (c == ';') marks.semicolon[w] |= bit;
    if (c == '\'') marks.quote[w] |= bit;
    if (c == ',') marks.comma[w] |= bit;
    if (c == ':') marks.colon[w] |= bit;
    out[at] = c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
  }
#endif
}

#if defined(__SSE2__)
std::size_t ScanToLineEnd(const char* in, std::size_t available, char* out, LineMarks& marks) {
  // Past the buffered text there may be anything, an LF too.
  const std::uint64_t valid =
      available >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << available) - 1;
  ClearWord(marks, 0);
  for (int part = 0; part < 4; ++part) {
    const BlockMarks block = ScanBlock(in + part * 16, out + part * 16);
    AddBlock(marks, 0, block, part * 16);
    const std::uint64_t ends = (block.line_feed << (part * 16)) & valid;
    if (ends != 0) {
      const auto n = static_cast<std::size_t>(std::countr_zero(ends));
      marks.words = n == 0 ? 0 : 1;
      KeepWord(marks, 0, (std::uint64_t{1} << n) - 1);
      return n;
    }
  }
  return kNone;
}
#endif

void UpperCaseInPlace(char* text, std::size_t n) {
  bool quoted = false;
  for (std::size_t i = 0; i < n; ++i) {
    char& c = text[i];
    if (c == '\'') quoted = !quoted;
    if (!quoted && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}


namespace {

// Quotes paired from the right end, as a line with a quote left open was
// always reported: the report shows the line as far as this cut it.
[[noreturn, gnu::cold]] void ReportOpenQuote(const char* text, std::size_t n) {
  std::size_t kept = n;
  std::size_t pos = n;  // one past the character looked at
  while (pos >= 1) {
    if (text[pos - 1] == '\'') {
      --pos;
      while (pos >= 1 && text[pos - 1] != '\'') --pos;
      if (pos == 0) {
        // The report shows the line as far as it was cut.
        current.Fields.LineText = std::string_view(text, kept);
        ReportError("String not closed");
      }
    }
    if (text[pos - 1] == ';') kept = pos - 1;
    --pos;
  }
  // A quote left open is an odd count of quotes, which the pairing above finds.
  current.Fields.LineText = std::string_view(text, kept);
  ReportError("String not closed");
}

}  // namespace

std::size_t CommentStart(const char* text, std::size_t n) {
  // An apostrophe in the comment is part of the comment: it's.
  bool quoted = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (text[i] == '\'') quoted = !quoted;
    if (text[i] == ';' && !quoted) return i;
  }
  if (quoted) ReportOpenQuote(text, n);
  return n;
}


}  // namespace kestral
