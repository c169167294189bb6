/*
 * Builds a status in one of two shapes. The client-library constructor leaves msgno at 0, which
 * makes isServerError() false and steers the accessors to the dberr fields.
 */
#include "SybaseStatus.h"

namespace {
// A null string becomes an empty one, since building a std::string from null is undefined.
std::string text(const char* p) { return p ? std::string(p) : std::string(); }
}  // namespace

SybaseStatus::SybaseStatus(int severity, int dberr_, int oserr_, const char* dberrstr_,
                           const char* oserrstr_)
    : dbLibSeverity(severity),
      dberr(dberr_),
      oserr(oserr_),
      dberrstr(text(dberrstr_)),
      oserrstr(text(oserrstr_)),
      msgno(0),
      msgstate(0),
      srvSeverity(0),
      line(0) {}

SybaseStatus::SybaseStatus(long msgno_, int msgstate_, int severity, const char* msgtext_,
                           const char* srvname_, const char* procname_, int line_)
    : dbLibSeverity(0),
      dberr(0),
      oserr(0),
      msgno(static_cast<int>(msgno_)),
      msgstate(msgstate_),
      srvSeverity(severity),
      msgtext(text(msgtext_)),
      srvname(text(srvname_)),
      procname(text(procname_)),
      line(line_) {}
