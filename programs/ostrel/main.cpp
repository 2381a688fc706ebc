#include "programs/ostrel/ostrel.h"
#include "format/memory.h"

int main(int argc, char** argv) { return format::run_main(encoder::run_ostrel, argc, argv); }
