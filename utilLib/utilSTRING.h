// Owner of one heap copy of a text.
#pragma once

class utilSTRING {
 public:
  utilSTRING() = default;
  ~utilSTRING();
  utilSTRING(const utilSTRING&) = delete;
  utilSTRING& operator=(const utilSTRING&) = delete;

  // Replaces the held text by a copy of value (null holds nothing); returns the copy.
  char* Val(const char* value);
  char* Val() const { return value_; }

 private:
  char* value_ = nullptr;
};
