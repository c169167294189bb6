#pragma once

#include <ace/Message_Block.h>

class AssociationBlock;

// A one-byte data block that owns its payload; release() destroys both.
class MessageBlock : public ACE_Message_Block {
 public:
  explicit MessageBlock(AssociationBlock* data);
  ~MessageBlock() override;

  MessageBlock(const MessageBlock&) = delete;
  MessageBlock& operator=(const MessageBlock&) = delete;

  AssociationBlock* data() const { return data_; }

 private:
  AssociationBlock* data_;
};
