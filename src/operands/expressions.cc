// A recursive descent over the text: sum of products of unary terms, read
// twice: first for its form alone, so that a text that is no expression is
// refused as such, then for its value. A name is looked up in the order the
// language has always used: an equate, then a label, and only then a number or
// $. Pass 2 reads an OFFSET( term as FFFF marked unknown, so that nothing it
// computes from it stops the run there.
#include "operands/expressions.h"

#include <string>

#include "core/assembly_state.h"
#include "core/errors.h"
#include "core/hex_text.h"
#include "labels/operand_rewrites.h"

namespace kestral {
namespace {

constexpr int kEquateDepthLimit = 32;  // equates naming equates, inside expressions

struct Value {
  std::uint16_t number = 0;
  bool unknown = false;  // pass 2 does not know it yet
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// The characters that end a name: operators, parentheses, quotes and blanks.
bool EndsName(char c) {
  return c == '+' || c == '-' || c == '*' || c == '/' || c == '(' || c == ')' || c == '\'' ||
         IsBlank(c);
}

std::uint16_t HexValue(std::string_view digits) { return ReadHexDigits(digits, 0xFFFF); }

class Reader {
 public:
  Reader(std::string_view text, bool from_equate, int depth, bool* uses_address,
         bool form_only = false)
      : text_(text),
        from_equate_(from_equate),
        depth_(depth),
        uses_address_(uses_address),
        form_only_(form_only) {}

  /// The form, then the value.
  static Value Evaluate(std::string_view text, bool from_equate, int depth, bool* uses_address) {
    Reader(text, from_equate, depth, nullptr, /*form_only=*/true).Whole();
    return Reader(text, from_equate, depth, uses_address).Whole();
  }

  Value Whole() {
    Value value = Sum();
    SkipBlanks();
    if (at_ != text_.size()) Refuse();
    return value;
  }

 private:
  [[noreturn]] void Refuse() const {
    ReportError("Undefinied label: " + std::string(text_));
  }

  void SkipBlanks() {
    while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
  }
  // The next character after blanks, or 0 at the end.
  char Peek() {
    SkipBlanks();
    return at_ < text_.size() ? text_[at_] : '\0';
  }

  Value Sum() {
    Value value = Product();
    for (char op = Peek(); op == '+' || op == '-'; op = Peek()) {
      ++at_;
      const Value right = Product();
      // Arithmetic wraps at 10000h in the cast.
      value.number = static_cast<std::uint16_t>(op == '+' ? value.number + right.number
                                                          : value.number - right.number);
      value.unknown |= right.unknown;
    }
    return value;
  }

  Value Product() {
    Value value = Unary();
    for (char op = Peek(); op == '*' || op == '/'; op = Peek()) {
      ++at_;
      const Value right = Unary();
      value.unknown |= right.unknown;
      if (op == '*') {
        // In unsigned arithmetic: FFFFh * FFFFh does not fit an int.
        value.number =
            static_cast<std::uint16_t>(static_cast<unsigned>(value.number) * right.number);
      } else if (right.number != 0) {
        value.number = static_cast<std::uint16_t>(value.number / right.number);  // unsigned
      } else if (value.unknown) {
        value.number = 0xFFFF;  // pass 2 placeholder: pass 3 checks with the real value
      } else {
        ReportError("Division by zero: " + std::string(text_));
      }
    }
    return value;
  }

  Value Unary() {
    const char c = Peek();
    if (c == '-' || c == '+') {
      ++at_;
      Value value = Unary();
      if (c == '-') value.number = static_cast<std::uint16_t>(0x10000 - value.number);
      return value;
    }
    return Primary();
  }

  Value Primary() {
    const char c = Peek();
    if (c == '(') {
      ++at_;
      Value value = Sum();
      if (Peek() != ')') Refuse();
      ++at_;
      return value;
    }
    if (c == '\'') {
      // One character between quotes is its code: '9' is 39h.
      if (at_ + 2 >= text_.size() || text_[at_ + 2] != '\'') Refuse();
      const auto code = static_cast<unsigned char>(text_[at_ + 1]);
      at_ += 3;
      return {code, false};
    }
    if (text_.substr(at_, 7) == "OFFSET(") return Offset();
    const std::size_t start = at_;
    while (at_ < text_.size() && !EndsName(text_[at_])) ++at_;
    if (at_ == start) Refuse();
    return Name(start, at_ - start);
  }

  // OFFSET(NAME): the label's address; pass 2 does not know it yet.
  Value Offset() {
    const std::size_t close = text_.find(')', at_ + 7);
    if (close == std::string_view::npos) ReportError("Missing close bracket");
    const std::string_view name = text_.substr(at_ + 7, close - at_ - 7);
    at_ = close + 1;
    current.LeftToText = true;
    if (uses_address_ != nullptr) *uses_address_ = true;
    if (form_only_ || state.Pass != 3) return {0xFFFF, true};
    const LabelEntry* entry = state.Labels.Lookup(name);
    if (entry == nullptr || entry->kind == LabelKind::EquateLabel) ReportError("Undefined label");
    return {entry->address, false};
  }

  Value Name(std::size_t start, std::size_t length) {
    if (form_only_) return {0, true};  // any name has a place in the form
    const std::string_view name = text_.substr(start, length);
    const std::string_view replaced = EquateText(name);
    // An equate's text may begin with its own name: A EQU A+1.
    if (replaced.data() != name.data() || replaced.size() != name.size()) {
      if (depth_ >= kEquateDepthLimit) Refuse();
      return Evaluate(replaced, true, depth_ + 1, uses_address_);
    }
    LabelKind kind;
    if (state.Labels.Find(name, kind) >= 0) {
      if (kind == LabelKind::EquateLabel) Refuse();  // X EQU X
      RefuseLabel(start, length, kind);
    }
    if (name == "$") {
      if (from_equate_) RefuseAddressInEquate();
      current.LeftToText = true;
      return {current.StatementAddress, false};
    }
    if (IsHexDigits(name)) return {HexValue(name), false};
    // 0x1F and 1FH are hexadecimal, as other assemblers write them.
    if (name.size() > 2 && name[0] == '0' && name[1] == 'X' && IsHexDigits(name.substr(2))) {
      return {HexValue(name.substr(2)), false};
    }
    if (name.size() > 1 && IsDigit(name[0]) && name.back() == 'H' &&
        IsHexDigits(name.substr(0, name.size() - 1))) {
      return {HexValue(name.substr(0, name.size() - 1)), false};
    }
    Refuse();
  }

  // A label in an expression: its address is OFFSET(NAME), and a data label
  // alone is the memory there. The message shows the text with OFFSET( put in.
  [[noreturn]] void RefuseLabel(std::size_t start, std::size_t length, LabelKind kind) const {
    std::string address(text_);
    address.replace(start, length, "OFFSET(" + std::string(text_.substr(start, length)) + ")");
    if (kind == LabelKind::ByteData || kind == LabelKind::WordData) {
      const bool word = kind == LabelKind::WordData;
      ReportError("A data label in an expression is memory or an address: write " + address +
                  " for the address, or " + (word ? "WORD [" : "BYTE [") + address +
                  "] for the " + (word ? "word" : "byte") + " there");
    }
    ReportError("A code label in an expression: write " + address + " for its address");
  }

  std::string_view text_;
  std::size_t at_ = 0;
  bool from_equate_;
  int depth_;
  bool* uses_address_;
  bool form_only_;
};

}  // namespace

std::uint16_t EvaluateExpression(std::string_view text, bool from_equate, bool* uses_address) {
  return Reader::Evaluate(text, from_equate, 0, uses_address).number;
}

}  // namespace kestral
