/*
 * Hands the encoder's entry to run_main, whose result becomes the exit status.
 */
#include "format/fatal.h"
#include "programs/ostrel/ostrel.h"

int main(int argc, char** argv) { return format::run_main(encoder::run_ostrel, argc, argv); }
