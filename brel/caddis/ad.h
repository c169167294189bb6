// The archive directory library: its configuration "libCaddis" and the lookups that
// answer from it. Failures leave their reason in ad_msg.
#pragma once

#include "adRecords.h"
#include "gelderEptr.h"
#include "gelderMsg.h"

struct AD_MEDIUM_CONFIG {
  AD_SYBNAME amc_file_table_name;
  AD_MEDIUM amc_medium;
  AD_MEDNAME amc_medium_type;
  int amc_priority;  // -1 when the medium is not configured
  AD_SYBNAME amc_vol_table_name;
};

struct AD_MFS_CONFIG {
  AD_VOLTYPE amfsc_media_type;
  AD_VOLFORMAT amfsc_file_system;
  char amfsc_class;
};

struct AD_COMP_CONFIG {
  char acc_type;
  AD_COMP_EXT acc_ext;
};

struct AD_FMT_CONFIG {
  char afc_type;
  AD_FMT_EXT afc_ext;
};

// The library's configured state (process-wide, filled by ad_config_init).
struct LOCAL_AD {
  EPTR* la_archive_list;  // AD_ARCHIVE*
  EPTR* la_comp_list;     // AD_COMP_CONFIG*
  AD_MEDIUM_CONFIG la_config_cd;
  AD_MEDIUM_CONFIG la_config_db;
  AD_MEDIUM_CONFIG la_config_md;
  AD_MEDIUM_CONFIG la_config_mfs;
  AD_MEDIUM_CONFIG la_config_od;
  AD_MEDIUM_CONFIG la_config_tp;
  AD_SYBNAME la_database_name;
  AD_SYBNAME la_db_server_name;
  AD_ARCHNAME la_archive;  // the default archive
  EPTR* la_fmt_list;       // AD_FMT_CONFIG*
  AD_SYBNAME la_files_table;
  AD_SITE_ID la_site_id;
  EPTR* la_media_list;  // AD_MEDIUM_CONFIG*, ascending priority number
  AD_SYBNAME la_media_table;
  bool la_remote;
  AD_SYBNAME la_servers_table;
  EPTR* la_voltype_list;  // AD_MFS_CONFIG*
};

extern LOCAL_AD local_ad;
extern char ad_msg[MSG_SIZE];
void ad_format_message(int status, ...);

// Reads "libCaddis" into local_ad. 0, or -3 with the reader's text in ad_msg.
int ad_config_init();

// Runs ad_config_init; on success ad_msg names the configuration read.
int ad_init();
int ad_close();
// A configured archive; name null: the default archive. Null when not configured.
AD_ARCHIVE* ad_archive_info(const char* name);
// Names for a medium; a null argument skips it; *server null means the wrapper's
// default. 0, or negative for a medium that is not configured.
int ad_dbinfo_get(AD_MEDIUM medium, char** server, char** database, char** fileTable,
                  char** volumeTable);
// From a base name: the archive file id (fileId holds AD_FILE_ID), the compression
// code (blank for none) and the format code (format may be null). 0, or negative.
int ad_file_info(const char* baseName, char* fileId, char* compression, char* format);
