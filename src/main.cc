/*
 * Passes the command line to RunKestral and returns its result as exit status.
 */
#include "driver/pass_driver.h"

int main(int argc, char** argv) { return kestral::RunKestral(argc, argv); }
