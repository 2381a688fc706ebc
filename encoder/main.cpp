/*
 * Runs the encoder through run_main, whose result becomes the exit status.
 */
#include "encoder/ostrel.h"
#include "format/fatal.h"

int main(int argc, char** argv) { return format::run_main(encoder::run_ostrel, argc, argv); }
