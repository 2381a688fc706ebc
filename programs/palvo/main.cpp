/*
 * Runs run_palvo through run_main, whose result becomes the exit status.
 */
#include "programs/common/fatal.h"
#include "programs/palvo/palvo.h"

int main(int argc, char** argv) {
  return programs::run_main([](int n, char** args) { return programs::palvo::run_palvo(n, args); },
                            argc, argv);
}
