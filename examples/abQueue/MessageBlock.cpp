/*
 * Ties a payload to a one-byte ACE block and deletes it with the block, printing first so that its
 * line precedes the payload's.
 */
#include "MessageBlock.h"

#include <ace/Time_Value.h>

#include "AssociationBlock.h"
#include "ExampleOutput.h"

MessageBlock::MessageBlock(AssociationBlock* data)
    : ACE_Message_Block(1, ACE_Message_Block::MB_DATA, nullptr, nullptr, nullptr, nullptr, 0,
                        ACE_Time_Value::zero, ACE_Time_Value::max_time),
      data_(data) {
  printLine("MessageBlock constructor");
}

MessageBlock::~MessageBlock() {
  printLine("MessageBlock destructor");
  delete data_;
}
