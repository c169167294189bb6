// Start, end, and the lookups the tools make of the configuration.
#include <cstring>
#include <string>

#include "ad.h"

namespace {

// Raised only when ad_init succeeds and lowered by ad_close. The lookups test it before they touch
// local_ad.
bool initialised = false;

// Gives a pointer into the shared configuration, not a copy; null marks a medium without an entry
// here, which ad_dbinfo_get reports as -4.
AD_MEDIUM_CONFIG* mediumConfig(AD_MEDIUM medium) {
  switch (medium) {
    case AD_MED_CD:
      return &local_ad.la_config_cd;
    case AD_MED_DB:
      return &local_ad.la_config_db;
    case AD_MED_MD:
      return &local_ad.la_config_md;
    case AD_MED_MFS:
      return &local_ad.la_config_mfs;
    case AD_MED_OD:
      return &local_ad.la_config_od;
    case AD_MED_TP:
      return &local_ad.la_config_tp;
    default:
      return nullptr;
  }
}

// The name must be longer than the extension, so stripping a match leaves at least one character:
// ".gz" does not end with ".gz" here. An empty extension matches nothing.
bool endsWith(const std::string& name, const char* ext) {
  size_t n = strlen(ext);
  return n > 0 && name.size() > n && name.compare(name.size() - n, n, ext) == 0;
}

int notInitialised() {
  ad_format_message(-1);
  return -1;
}

}  // namespace

int ad_init() {
  int rc = ad_config_init();
  initialised = rc == 0;
  return rc;
}

// Lowers the flag only; what ad_init loaded stays in local_ad.
int ad_close() {
  initialised = false;
  return 0;
}

// A null name asks for the default archive in la_archive. The result points at the list's own
// entry, so the caller must not free it; null covers both an unknown name and a library that is
// not initialised, and sets no message.
AD_ARCHIVE* ad_archive_info(const char* name) {
  if (!initialised) return nullptr;
  if (!name) {
    if (!local_ad.la_archive[0]) return nullptr;
    name = local_ad.la_archive;
  }
  EPTR* list = local_ad.la_archive_list;
  for (int i = 0; list && i < list->e_used; ++i) {
    AD_ARCHIVE* archive = static_cast<AD_ARCHIVE*>(list->e_pointer[i]);
    if (strcmp(archive->ada_name, name) == 0) return archive;
  }
  return nullptr;
}

// The strings handed out lie in local_ad and are not copies. A caller passes null for what it does
// not need, and the server comes back as null when no name is configured.
int ad_dbinfo_get(AD_MEDIUM medium, char** server, char** database, char** fileTable,
                  char** volumeTable) {
  if (!initialised) return notInitialised();
  AD_MEDIUM_CONFIG* config = mediumConfig(medium);
  // A negative priority marks a medium that is not configured.
  if (!config || config->amc_priority < 0) {
    ad_format_message(-4, static_cast<int>(medium));
    return -4;
  }
  if (server) *server = local_ad.la_db_server_name[0] ? local_ad.la_db_server_name : nullptr;
  if (database) *database = local_ad.la_database_name;
  if (fileTable) *fileTable = config->amc_file_table_name;
  if (volumeTable) *volumeTable = config->amc_vol_table_name;
  return 0;
}

// The compression extension comes off first, then the format extension; what is left
// is the file id. Extensions are tried longest first (the lists are sorted so).
int ad_file_info(const char* baseName, char* fileId, char* compression, char* format) {
  if (!initialised) return notInitialised();
  // If ".Z" were a listed compression and ".img" a listed format, "a1.img.Z" would become "a1.img"
  // and then "a1". A null name is treated as empty and ends in -5.
  std::string name = baseName ? baseName : "";
  char comp = ' ';
  EPTR* comps = local_ad.la_comp_list;
  for (int i = 0; comps && i < comps->e_used; ++i) {
    auto* c = static_cast<AD_COMP_CONFIG*>(comps->e_pointer[i]);
    if (endsWith(name, c->acc_ext)) {
      comp = c->acc_type;
      name.resize(name.size() - strlen(c->acc_ext));
      break;
    }
  }
  char fmt = ' ';
  EPTR* fmts = local_ad.la_fmt_list;
  for (int i = 0; fmts && i < fmts->e_used; ++i) {
    auto* f = static_cast<AD_FMT_CONFIG*>(fmts->e_pointer[i]);
    // An entry without an extension only sets a fallback; the search goes on, and a later entry
    // whose extension matches replaces it.
    if (!f->afc_ext[0]) {
      if (fmt == ' ') fmt = f->afc_type;  // the type of names without a known extension
      continue;
    }
    if (endsWith(name, f->afc_ext)) {
      fmt = f->afc_type;
      name.resize(name.size() - strlen(f->afc_ext));
      break;
    }
  }
  // The strict limit leaves room for the terminator that the memcpy below includes. On failure
  // none of the three outputs has been written.
  if (name.empty() || name.size() >= sizeof(AD_FILE_ID)) {
    ad_format_message(-5, baseName ? baseName : "");
    return -5;
  }
  memcpy(fileId, name.c_str(), name.size() + 1);
  if (compression) *compression = comp;
  if (format) *format = fmt;
  return 0;
}
