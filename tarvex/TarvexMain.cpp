// The association block scheduler. It runs until it is stopped from outside; blocks
// in progress stay on disk for the recovery of the next start.
#include "TarvexProgram.h"

int main(int argc, char** argv) { return tarvexMain(argc, argv); }
