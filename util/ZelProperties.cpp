/*
 * Reads INI files into an in-memory ACE configuration tree and returns its values as text,
 * booleans, unsigned integers or whole seconds. A program gets the shared object from instance(),
 * loads a file, then opens a section and reads keys, or names the section in each read. Public
 * methods take mutex_ and pass the work to the Locked methods, which must not take it again
 * because it is not recursive. The current section is shared by all threads.
 */
#include "ZelProperties.h"

#include <ace/Configuration_Import_Export.h>

#include <cctype>
#include <sstream>

#include "ZelLog.h"

namespace {

// Section map size of the in-memory tree.
const size_t SECTION_MAP_SIZE = 16;

enum class ParseResult { OK, NOT_A_NUMBER, TRAILING_TEXT };

// Changes value only on OK. "30" gives 30; empty text, "abc" and 4294967296, which is too large
// for 32 bits, are NOT_A_NUMBER; "30s" is TRAILING_TEXT.
ParseResult parseUnsigned(const std::string& text, unsigned int& value) {
  // The stream extraction takes "-1" as 4294967295 without failing: a sign never
  // belongs to an unsigned property.
  std::string::size_type first = 0;
  while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  if (first < text.size() && text[first] == '-') return ParseResult::NOT_A_NUMBER;

  std::istringstream in(text);
  unsigned int parsed = 0;
  in >> parsed;
  if (in.fail() || in.bad()) return ParseResult::NOT_A_NUMBER;
  std::string rest;
  // Extraction skips white space, so blanks after the number are accepted and only further visible
  // characters count as trailing text.
  if (in >> rest) return ParseResult::TRAILING_TEXT;
  value = parsed;
  return ParseResult::OK;
}

}  // namespace

ZelProperties* ZelProperties::instance_ = nullptr;

ZelProperties* ZelProperties::instance() {
  static std::once_flag created;
  // Threads that arrive during the first call wait here until the object is complete, so instance_
  // can be read afterwards without a lock.
  std::call_once(created, [] {
    ZEL_LOG_DEBUG("Creating unique instance of ZelProperties");
    instance_ = new ZelProperties();
  });
  return instance_;
}

// A failed open does not stop construction: the object still exists, and the failure shows only in
// status().
ZelProperties::ZelProperties() : status_(0) {
  if (config_.open(SECTION_MAP_SIZE) != 0) {
    ZEL_LOG_ERROR("Can't open configuration");
    status_ = -1;
  }
  // The importer keeps a reference to config_. The header declares config_ first, so the importer
  // is destroyed before the tree it refers to.
  config_importer_.reset(new ACE_Ini_ImpExp(config_));
}

// Defined here because the header only forward-declares ACE_Ini_ImpExp, and unique_ptr needs the
// complete type to delete it.
ZelProperties::~ZelProperties() = default;

int ZelProperties::load(const std::string& filename) {
  std::lock_guard<std::mutex> lock(mutex_);
  ZEL_LOG_DEBUG("Loading configuration file %s", filename.c_str());
  if (config_importer_->import_config(ACE_TEXT_CHAR_TO_TCHAR(filename.c_str())) != 0) {
    ZEL_LOG_ERROR("Can't load configuration file %s", filename.c_str());
    return -1;
  }
  return 0;
}

int ZelProperties::open_section(const std::string& section) {
  std::lock_guard<std::mutex> lock(mutex_);
  return openSectionLocked(section);
}

int ZelProperties::openSectionLocked(const std::string& section) {
  ZEL_LOG_DEBUG("Opening section %s", section.c_str());
  ACE_Configuration_Section_Key opened;
  // The 0 means do not create: a misspelled section name is an error instead of a new, empty
  // section.
  if (config_.open_section(config_.root_section(), ACE_TEXT_CHAR_TO_TCHAR(section.c_str()), 0,
                           opened) != 0) {
    ZEL_LOG_ERROR("Can't open section %s", section.c_str());
    section_ = ACE_Configuration_Section_Key();
    return -1;
  }
  section_ = opened;
  return 0;
}

int ZelProperties::get(const std::string& key, std::string& val) {
  std::lock_guard<std::mutex> lock(mutex_);
  return getLocked(key, val);
}

int ZelProperties::get(const std::string& key, bool& val) {
  std::lock_guard<std::mutex> lock(mutex_);
  return getLocked(key, val);
}

int ZelProperties::get(const std::string& key, unsigned int& val) {
  std::lock_guard<std::mutex> lock(mutex_);
  return getLocked(key, val);
}

int ZelProperties::get(const std::string& key, ACE_Time_Value& val) {
  std::lock_guard<std::mutex> lock(mutex_);
  return getLocked(key, val);
}

// A missing key is logged at DEBUG only and leaves val alone, so a caller can preset a default and
// ignore the -1.
int ZelProperties::getLocked(const std::string& key, std::string& val) {
  ZEL_LOG_DEBUG("Getting string property %s", key.c_str());
  ACE_TString value;
  if (config_.get_string_value(section_, ACE_TEXT_CHAR_TO_TCHAR(key.c_str()), value) != 0) {
    ZEL_LOG_DEBUG("Can't get string property %s", key.c_str());
    return -1;
  }
  val = ACE_TEXT_ALWAYS_CHAR(value.c_str());
  return 0;
}

int ZelProperties::getLocked(const std::string& key, bool& val) {
  ZEL_LOG_DEBUG("Getting boolean property %s", key.c_str());
  ACE_TString value;
  if (config_.get_string_value(section_, ACE_TEXT_CHAR_TO_TCHAR(key.c_str()), value) != 0) {
    ZEL_LOG_DEBUG("Can't get boolean property %s", key.c_str());
    return -1;
  }
  const std::string text = ACE_TEXT_ALWAYS_CHAR(value.c_str());
  // The match is exact: "t", "TRUE" and "1" are refused. Unlike a missing key, a present but wrong
  // value is logged as an ERROR.
  if (text == "T") {
    val = true;
  } else if (text == "F") {
    val = false;
  } else {
    ZEL_LOG_ERROR("Boolean property %s must be set to \"T\" or \"F\"", key.c_str());
    return -1;
  }
  return 0;
}

int ZelProperties::getLocked(const std::string& key, unsigned int& val) {
  ZEL_LOG_DEBUG("Getting unsigned integer property %s", key.c_str());
  ACE_TString value;
  if (config_.get_string_value(section_, ACE_TEXT_CHAR_TO_TCHAR(key.c_str()), value) != 0) {
    ZEL_LOG_DEBUG("Can't get unsigned integer property %s", key.c_str());
    return -1;
  }
  const std::string text = ACE_TEXT_ALWAYS_CHAR(value.c_str());
  switch (parseUnsigned(text, val)) {
    case ParseResult::OK:
      return 0;
    case ParseResult::NOT_A_NUMBER:
      ZEL_LOG_ERROR("Can't parse value %s for unsigned integer property %s", text.c_str(),
                    key.c_str());
      return -1;
    case ParseResult::TRAILING_TEXT:
      ZEL_LOG_ERROR("Value %s for unsigned integer property %s has trailing garbage", text.c_str(),
                    key.c_str());
      return -1;
  }
  return -1;
}

// Accepts whole seconds only: "30" gives 30 s and 0 microseconds, while "1.5" fails because ".5"
// is left over after the 1.
int ZelProperties::getLocked(const std::string& key, ACE_Time_Value& val) {
  ZEL_LOG_DEBUG("Getting ACE_Time_Value property %s", key.c_str());
  unsigned int seconds = 0;
  // Uses getLocked, not get: the caller already holds mutex_, and locking it again from the same
  // thread would hang.
  if (getLocked(key, seconds) != 0) {
    ZEL_LOG_DEBUG("Can't get ACE_Time_Value property %s", key.c_str());
    return -1;
  }
  val = ACE_Time_Value(static_cast<time_t>(seconds), 0);
  return 0;
}

// One lock spans both steps, so no other thread can switch the section between them. The section
// stays current afterwards, and later two-argument gets read from it. The template can live in
// this file because only the four overloads below use it.
template <typename T>
int ZelProperties::getInSection(const std::string& section, const std::string& key, T& val) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (openSectionLocked(section) != 0) return -1;
  return getLocked(key, val);
}

int ZelProperties::get(const std::string& section, const std::string& key, std::string& val) {
  return getInSection(section, key, val);
}

int ZelProperties::get(const std::string& section, const std::string& key, bool& val) {
  return getInSection(section, key, val);
}

int ZelProperties::get(const std::string& section, const std::string& key, unsigned int& val) {
  return getInSection(section, key, val);
}

int ZelProperties::get(const std::string& section, const std::string& key, ACE_Time_Value& val) {
  return getInSection(section, key, val);
}
