#pragma once

#include <ace/Configuration.h>
#include <ace/Time_Value.h>

#include <memory>
#include <mutex>
#include <string>

class ACE_Ini_ImpExp;

// The process-wide INI properties: one object, loaded once, then typed look-ups of a
// key in the current section. All results are 0 on success, -1 on failure.
//
// Task threads read it concurrently at start-up, and a look-up in a named section is
// two steps on the one current section, so a single mutex covers open_section, each
// two-argument get, and the open + get pair of each three-argument get.
class ZelProperties {
 public:
  static ZelProperties* instance();

  virtual ~ZelProperties();

  int status() const { return status_; }

  int load(const std::string& filename);
  // On failure no section is current, so later two-argument gets fail.
  int open_section(const std::string& section);

  int get(const std::string& key, std::string& val);
  int get(const std::string& key, bool& val);
  int get(const std::string& key, unsigned int& val);
  int get(const std::string& key, ACE_Time_Value& val);

  // Opens section, then reads key there. When the section cannot be opened the
  // ERROR line is written and the read fails with -1 (val unchanged).
  int get(const std::string& section, const std::string& key, std::string& val);
  int get(const std::string& section, const std::string& key, bool& val);
  int get(const std::string& section, const std::string& key, unsigned int& val);
  int get(const std::string& section, const std::string& key, ACE_Time_Value& val);

  ZelProperties(const ZelProperties&) = delete;
  ZelProperties& operator=(const ZelProperties&) = delete;

 private:
  ZelProperties();

  // The unlocked steps; callers hold mutex_.
  int openSectionLocked(const std::string& section);
  int getLocked(const std::string& key, std::string& val);
  int getLocked(const std::string& key, bool& val);
  int getLocked(const std::string& key, unsigned int& val);
  int getLocked(const std::string& key, ACE_Time_Value& val);
  template <typename T>
  int getInSection(const std::string& section, const std::string& key, T& val);

  static ZelProperties* instance_;

  int status_;
  ACE_Configuration_Heap config_;
  std::unique_ptr<ACE_Ini_ImpExp> config_importer_;
  ACE_Configuration_Section_Key section_;
  std::mutex mutex_;
};
