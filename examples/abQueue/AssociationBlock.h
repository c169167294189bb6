#pragma once

#include <string>

// The payload carried from the producer to the consumer. Local to this example;
// it is not the scheduler's class of the same name.
class AssociationBlock {
 public:
  AssociationBlock(const char* name, const char* instrume);
  virtual ~AssociationBlock();

  AssociationBlock(const AssociationBlock&) = delete;
  AssociationBlock& operator=(const AssociationBlock&) = delete;

  const std::string& getName() const { return name_; }
  const std::string& getInstrume() const { return instrume_; }

 private:
  std::string name_;
  std::string instrume_;
};
