// CorvaneSrv, the data product packer.
#include "PackerProgram.h"

int main(int argc, char** argv) { return packerMain(argc, argv); }
