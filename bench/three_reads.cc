// The floor for an assembler of three passes: reads the file three times, line
// by line with std::getline, and does nothing with the lines but count them
// and their characters (so that the reads cannot be left out).
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: three_reads FILE\n");
    return 2;
  }
  std::size_t lines = 0;
  std::size_t characters = 0;
  std::string line;
  for (int pass = 0; pass < 3; ++pass) {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "three_reads: cannot open %s\n", argv[1]);
      return 1;
    }
    while (std::getline(in, line)) {
      ++lines;
      characters += line.size();
    }
  }
  std::printf("%zu lines, %zu characters in three reads\n", lines, characters);
  return 0;
}
