/*
 * Keeps the two texts and prints a line at construction and at destruction.
 */
#include "AssociationBlock.h"

#include "ExampleOutput.h"

AssociationBlock::AssociationBlock(const char* name, const char* instrume)
    : name_(name), instrume_(instrume) {
  printLine("AssociationBlock constructor");
}

AssociationBlock::~AssociationBlock() { printLine("AssociationBlock destructor"); }
