#include "test_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/assembly_state.h"
#include "driver/pass_driver.h"
#include "driver/passes.h"
#include "platform/console.h"
#include "source/line_reader.h"

namespace kestral::testing {

std::string BootImage(char fill, std::size_t size) {
  std::string image(size, fill);
  image[0] = '\xEB';
  image[1] = '\x3C';
  image[2] = '\x90';
  return image;
}

std::string ToHex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    // High digit first, leading zero kept: 9 becomes "09".
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

void ReadOneLine(std::string_view line) {
  // One file per test process, removed when the process ends.
  static const std::string name = [] {
    // The process id keeps test processes running side by side off each other's file.
    std::string path = (std::filesystem::temp_directory_path() /
                        ("kestral_line_" + std::to_string(getpid()) + ".ASM"))
                           .string();
    // An atexit handler cannot capture, so it needs a static. Constructed before the handler is
    // registered, the string is destroyed only after it has run.
    static std::string removed = path;
    std::atexit([] { std::remove(removed.c_str()); });
    return path;
  }();
  {
    // The inner scope closes the stream, so the text is on disk before the source is opened.
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  state.Source.Close();
  if (state.Source.Open(name) != 0) throw std::runtime_error("cannot open " + name);
  // Closes the source even when ReadStatement leaves by an exception.
  struct Closer {
    ~Closer() { state.Source.Close(); }
  } closer;
  ReadStatement();
}

void AssemblerTest::SetUp() {
  // mkdtemp replaces the X's in place, hence a writable array.
  char pattern[] = "/tmp/kestral_test_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  folder_ = pattern;
  previous_folder_ = std::filesystem::current_path().string();
  std::filesystem::current_path(folder_);
  ResetAssemblyState();
}

void AssemblerTest::TearDown() {
  // Step out of the scratch folder before deleting it.
  std::filesystem::current_path(previous_folder_);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
  // Ends a capture left on when Run exits by an exception, since its strings are gone by then.
  platform::ConsoleCapture(nullptr);
}

void AssemblerTest::WriteFile(const std::string& name, std::string_view contents) {
  std::ofstream out(name, std::ios::binary);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::string AssemblerTest::ReadFile(const std::string& name) const {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool AssemblerTest::FileExists(const std::string& name) const {
  return std::filesystem::exists(name);
}

std::vector<std::string> AssemblerTest::Files() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    names.push_back(entry.path().lexically_relative(".").generic_string());
  }
  // Directory iteration has no fixed order.
  std::sort(names.begin(), names.end());
  return names;
}

RunResult AssemblerTest::Run(const std::vector<std::string>& args) {
  std::vector<std::string> storage = {"kestral"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into storage, which must not grow from here on.
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  RunResult result;
  platform::ConsoleCapture(&result.console, &result.errors);
  result.exit_code = RunKestral(static_cast<int>(storage.size()), argv.data());
  platform::ConsoleCapture(nullptr);
  return result;
}

RunResult AssemblerTest::Assemble(std::string_view source, const std::string& option) {
  // Outputs of an earlier run in the same test must not pass for this one's.
  std::filesystem::remove("T.COM");
  std::filesystem::remove("prn");
  WriteFile("T.ASM", source);
  RunResult result = Run(option.empty() ? std::vector<std::string>{"T.ASM"}
                                        : std::vector<std::string>{"T.ASM", option});
  // Read whatever the exit code: a failed run can leave a partial file, as "JZ 182" leaves 74.
  if (FileExists("T.COM")) {
    std::string bytes = ReadFile("T.COM");
    result.com.assign(bytes.begin(), bytes.end());
    result.com_written = true;
  }
  if (FileExists("prn")) result.listing = ReadFile("prn");
  return result;
}

std::string ErrorMessageIn(const std::string& console) {
  // The report follows the last pass prompt: message, "Error in line", text.
  std::istringstream lines(console);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].rfind("Error in line ", 0) == 0 && i > 0) return all[i - 1];
  }
  // Without an "Error in line" report, the message is the line before the closing failure notice.
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == "Assembling NOT completed succesfully." && i > 0) return all[i - 1];
  }
  return "";
}

std::string AssemblerTest::AssembleToHex(std::string_view source) {
  RunResult result = Assemble(source);
  if (result.exit_code != 0) return "error: " + ErrorMessageIn(result.console);
  return ToHex(result.com);
}

std::string AssemblerTest::AssemblyErrorOf(std::string_view source) {
  RunResult result = Assemble(source);
  if (result.exit_code == 0) return "";
  return ErrorMessageIn(result.console);
}

std::string AssemblerTest::ListingOf(std::string_view source) {
  return Assemble(source, "P").listing;
}

}  // namespace kestral::testing
