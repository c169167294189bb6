#pragma once

#include <ace/Time_Value.h>

#include <cstdint>
#include <map>
#include <string>

class ZelProperties;

// The scheduler's settings: the command line and the [Tarvex] section of the INI
// file turned into four typed maps of named parameters. Filled once by the main
// thread before any task exists, read-only (and so lock-free) afterwards.
class TarvexConfig {
 public:
  // One entry of a parameter table: configurable means the file may set it; every
  // entry is configurable or has a default.
  template <typename T>
  struct Parameter {
    const char* name;
    bool configurable;
    bool hasDefault;
    T defaultValue;
  };

  static constexpr unsigned numStringParams = 20;
  static constexpr unsigned numAceTimeValueParams = 3;
  static constexpr unsigned numUnsignedIntegerParams = 7;
  static constexpr unsigned numBoolParams = 1;

  static const Parameter<std::string> stringParams[numStringParams];
  static const Parameter<ACE_Time_Value> aceTimeValueParams[numAceTimeValueParams];
  static const Parameter<std::uint32_t> unsignedIntegerParams[numUnsignedIntegerParams];
  static const Parameter<bool> boolParams[numBoolParams];

  TarvexConfig();
  TarvexConfig(const TarvexConfig&) = delete;
  TarvexConfig& operator=(const TarvexConfig&) = delete;

  // Command line, configuration file, parameter tables; 0 or -1. -h/--help ends the
  // program with status 0.
  int initConfig(int argc, char** argv);

  // A name missing from the map is a programming error: FATAL and abort.
  std::string getString(std::string name) const;
  ACE_Time_Value getAceTimeValue(std::string name) const;
  std::uint32_t getUnsignedInt(std::string name) const;
  bool getBool(std::string name) const;

  static void printCmdLineHelp();
  static void printConfigFileHelp();

 private:
  int parseCmdLine(int argc, char** argv);
  int checkCmdLineConfig() const;
  int readConfigFile();
  int checkFullConfig() const;
  // The file holds the database password in the clear: it must not be readable by
  // group or others. 0 when it may be used, -1 after the ERROR line.
  int checkPasswordFileMode(ZelProperties& store, const std::string& path) const;

  template <typename T>
  static int readConfigParams(ZelProperties& store, unsigned count, const Parameter<T>* table,
                              std::map<std::string, T>& map);

  std::map<std::string, std::string> stringConfigMap;
  std::map<std::string, ACE_Time_Value> aceTimeValueConfigMap;
  std::map<std::string, std::uint32_t> unsignedIntegerConfigMap;
  std::map<std::string, bool> boolConfigMap;
};
