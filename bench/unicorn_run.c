/* Runs a .COM program on unicorn (Debian's libunicorn-dev), for comparing the
 * speed of kestral --run with a JIT: the program at 0800:0100 behind a PSP
 * that holds INT 20h, INT 21h functions 02h, 09h and 4Ch served by a hook.
 *   unicorn_run PROGRAM.COM          runs it, prints its output and the time
 *   unicorn_run PROGRAM.COM --count  also counts the instructions (slowly)
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unicorn/unicorn.h>

static uint64_t steps;

static void Count(uc_engine *uc, uint64_t address, uint32_t size, void *data) {
  (void)uc, (void)address, (void)size, (void)data;
  ++steps;
}

static void Interrupt(uc_engine *uc, uint32_t number, void *data) {
  (void)data;
  uint16_t ax, dx, ds;
  uc_reg_read(uc, UC_X86_REG_AX, &ax);
  uc_reg_read(uc, UC_X86_REG_DX, &dx);
  uc_reg_read(uc, UC_X86_REG_DS, &ds);
  if (number == 0x20 || (number == 0x21 && (ax >> 8) == 0x4C)) {
    uc_emu_stop(uc);
  } else if (number == 0x21 && (ax >> 8) == 0x02) {
    putchar(dx & 0xFF);
  } else if (number == 0x21 && (ax >> 8) == 0x09) {
    for (uint16_t at = dx;; ++at) {
      uint8_t ch;
      uc_mem_read(uc, (uint64_t)ds * 16 + at, &ch, 1);
      if (ch == '$') break;
      putchar(ch);
    }
  } else {
    fprintf(stderr, "unicorn_run: INT %02Xh AX=%04X is not served\n", number, ax);
    uc_emu_stop(uc);
  }
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: unicorn_run PROGRAM.COM [--count]\n");
    return 2;
  }
  static uint8_t program[0x10000];
  FILE *file = fopen(argv[1], "rb");
  if (file == NULL) {
    perror(argv[1]);
    return 2;
  }
  size_t size = fread(program + 0x100, 1, 0xFF00, file);
  fclose(file);
  program[0] = 0xCD, program[1] = 0x20;
  uc_engine *uc;
  if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc) != UC_ERR_OK) return 2;
  const uint64_t base = 0x0800 * 16;
  uc_mem_map(uc, 0, 1 << 20, UC_PROT_ALL);
  uc_mem_write(uc, base, program, 0x100 + size);
  uint16_t segment = 0x0800, sp = 0xFFFE, zero = 0;
  uc_reg_write(uc, UC_X86_REG_CS, &segment);
  uc_reg_write(uc, UC_X86_REG_DS, &segment);
  uc_reg_write(uc, UC_X86_REG_ES, &segment);
  uc_reg_write(uc, UC_X86_REG_SS, &segment);
  uc_reg_write(uc, UC_X86_REG_SP, &sp);
  uc_mem_write(uc, base + 0xFFFE, &zero, 2);
  uc_hook interrupt_hook, count_hook;
  uc_hook_add(uc, &interrupt_hook, UC_HOOK_INTR, (void *)Interrupt, NULL, 1, 0);
  int counting = argc > 2 && strcmp(argv[2], "--count") == 0;
  if (counting) uc_hook_add(uc, &count_hook, UC_HOOK_CODE, (void *)Count, NULL, 1, 0);
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  uc_err error = uc_emu_start(uc, base + 0x100, 0xFFFFFFFF, 0, 0);
  clock_gettime(CLOCK_MONOTONIC, &end);
  fflush(stdout);
  if (error != UC_ERR_OK) fprintf(stderr, "unicorn_run: %s\n", uc_strerror(error));
  double seconds = (double)(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
  fprintf(stderr, "unicorn_run: %.3f s", seconds);
  if (counting) fprintf(stderr, ", %llu instructions", (unsigned long long)steps);
  fprintf(stderr, "\n");
  uc_close(uc);
  return 0;
}
