// The association block scheduler. It runs until SIGINT or SIGTERM, then finishes the
// block in Condor submission; the other blocks in progress stay on disk for the
// recovery of the next start.
#include "TarvexProgram.h"

int main(int argc, char** argv) { return tarvexMain(argc, argv); }
