/*
 * Runs run_ostrel through run_main, which is handed the command line unchanged.
 */
#include "programs/common/fatal.h"
#include "programs/ostrel/ostrel.h"

int main(int argc, char** argv) {
  return programs::run_main(programs::ostrel::run_ostrel, argc, argv);
}
