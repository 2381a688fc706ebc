/*
 * Runs the decoder program inside format::run_main, whose result is the exit status.
 */
#include "format/fatal.h"
#include "programs/palvo/palvo.h"

int main(int argc, char** argv) {
  return format::run_main([](int n, char** args) { return decoder::run_palvo(n, args); }, argc,
                          argv);
}
