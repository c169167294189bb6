// The instrument table descriptions loaded from obs_tables and obs_columns: singly
// linked lists, each new record at the head, owned by the list.
#pragma once

enum DBType {
  VARCHAR = 0,
  TINYINT = 1,
  SMALLINT = 2,
  INT = 3,
  FLOAT = 4,
  DOUBLE = 5,
  REAL = 6,
  NUMERIC = 7,
  DATETIME = 8
};

struct obs_columns {
  char* name;
  char* keyword;
  DBType type;
  obs_columns* next;
};

struct obs_tables {
  char* name;
  char* instrume;
  obs_columns* columns;
  obs_tables* next;
};

// The DBType of a type name; false for a name that maps to none.
bool lumbrelDBType(const char* typeName, DBType& type);
// An unquoted SQL name: letters, digits and "_", not starting with a digit.
bool lumbrelIsIdentifier(const char* name);
// A table name: an identifier, optionally after "<identifier>..".
bool lumbrelIsTableName(const char* name);
obs_columns* lumbrelNewColumn(const char* name, const char* keyword, DBType type,
                              obs_columns* next);
obs_tables* lumbrelNewTable(const char* name, const char* instrume, obs_columns* columns,
                            obs_tables* next);
void lumbrelFreeColumns(obs_columns* list);
void lumbrelFreeTables(obs_tables* list);
