// Records, codes and fixed-width names of the archive directory: volumes per
// medium and the files on them. Texts are terminated arrays of the width given.
#pragma once

#include <cstdint>
#include <ctime>

enum AD_MEDIUM {
  AD_MED_CD = 0,
  AD_MED_DB = 1,
  AD_MED_MD = 2,   // magnetic disk
  AD_MED_MFS = 3,  // removable volume read through its mounted file system
  AD_MED_OD = 4,
  AD_MED_REMOTE = 5,
  AD_MED_TP = 6,
  AD_MED_BEST = 7,
  AD_MED_UNKNOWN = 8
};

enum AD_CASE { AD_CASE_LOWER = 0, AD_CASE_NONE = 1, AD_CASE_UPPER = 2 };

enum AD_VG {
  AD_VG_ARCHIVE = 0,
  AD_VG_CRC = 1,
  AD_VG_LAST = 2,
  AD_VG_MFS = 3,
  AD_VG_NAME = 4,
  AD_VG_NAME_ORIG = 5,
  AD_VG_NEXT = 6
};

enum AD_FG { AD_FG_LOCATION = 0, AD_FG_NAME = 1, AD_FG_NEXT = 2, AD_FG_VOLUME = 3 };

typedef char AD_ARCHNAME[7];
typedef char AD_VOLNAME[33];
typedef char AD_VOLTYPE[11];
typedef char AD_VOLFORMAT[11];
typedef char AD_MNTPOINT[289];
typedef char AD_FILE_ID[256];
typedef char AD_FILENAME[256];
typedef char AD_HOSTNAME[33];
typedef char AD_SERVER_ID[33];
typedef char AD_SYBNAME[31];
typedef char AD_TP_LOCATION[33];
typedef char AD_VOLSCRIPT[11];
typedef char AD_MEDNAME[11];
typedef char AD_COMP_EXT[6];
typedef char AD_FMT_EXT[6];
typedef char AD_SITE_ID[4];
typedef uint32_t AD_VOLCRC;
typedef uint32_t AD_FILE_CRC;
typedef char AD_FILESTAT;
typedef char AD_VOLCLASS;

struct AD_ARCHIVE {
  AD_ARCHNAME ada_name;
  AD_CASE ada_case;
};

struct AD_CD_VOLUME {
  time_t cdv_creation_date;
  AD_VOLNAME cdv_diskname_orig;
  time_t cdv_ingest_date;
  AD_MNTPOINT cdv_mount_point;
  int cdv_nfiles;
  int cdv_nkbytes;
  AD_VOLTYPE cdv_type;
  char cdv_verified;
};

struct AD_MFS_VOLUME {
  time_t fsv_creation_date;
  time_t fsv_ingest_date;
  AD_HOSTNAME fsv_hostname;
  AD_MNTPOINT fsv_mount_point;
  int fsv_nfiles;
  int fsv_nkbytes;
  AD_VOLTYPE fsv_type;
  AD_VOLFORMAT fsv_format;
  AD_VOLCLASS fsv_class;
  time_t fsv_verify_date;
};

struct AD_DB_VOLUME {
  AD_SYBNAME dbv_database_name;
  AD_SYBNAME dbv_table_name;
};

struct AD_MD_VOLUME {
  AD_MNTPOINT mdv_mount_point;  // host, a colon, the volume directory's absolute path
};

struct AD_OD_VOLUME {
  time_t odv_creation_date;
  int odv_dirsectoff;
  AD_VOLNAME odv_diskname_orig;
  time_t odv_ingest_date;
  int odv_nfiles;
  int odv_nkbytes;
  AD_VOLNAME odv_reverse_name;
  AD_VOLTYPE odv_type;
  char odv_verified;
};

struct AD_TP_VOLUME {
  time_t tpv_ingest_date;
  int tpv_nfiles;
  int tpv_nkbytes;
  AD_VOLTYPE tpv_type;
  AD_VOLSCRIPT tpv_tp_script;
  char tpv_verified;
};

union AD_VOL_INFO {
  AD_CD_VOLUME cd;
  AD_MFS_VOLUME mfs;
  AD_DB_VOLUME db;
  AD_MD_VOLUME md;
  AD_OD_VOLUME od;
  AD_TP_VOLUME tp;
};

struct AD_VOLUME {
  AD_ARCHNAME adv_archive;
  AD_VOLCRC* adv_crc;  // null until known; set by the library for a new volume
  AD_MEDIUM adv_medium_type;
  bool adv_mounted;
  AD_VOL_INFO adv_vol_info;
  AD_VOLNAME adv_volume_name;
};

struct AD_CD_LOCATION {
  AD_FILENAME cdl_filename;
  AD_MNTPOINT cdl_mount_point;
};

struct AD_MFS_LOCATION {
  AD_FILENAME fsl_filename;  // below the mount point, beginning with "/"
  AD_HOSTNAME fsl_hostname;
  AD_MNTPOINT fsl_mount_point;
};

struct AD_DB_LOCATION {
  AD_SYBNAME dbl_database_name;
  AD_SYBNAME dbl_table_name;
  AD_FILENAME dbl_filename;
};

struct AD_MD_LOCATION {
  AD_FILENAME mdl_filename;  // below the volume directory, without a leading "/"
  AD_MNTPOINT mdl_mount_point;
};

struct AD_OD_LOCATION {
  int odl_dirsectoff;
  AD_FILENAME odl_filename;
};

struct AD_TP_LOCATION_INFO {
  AD_FILENAME tpl_filename;
  AD_TP_LOCATION tpl_location;
};

struct AD_RS_LOCATION {
  AD_SERVER_ID rsl_server_id;
};

union AD_LOCATION {
  AD_CD_LOCATION cd;
  AD_MFS_LOCATION mfs;
  AD_DB_LOCATION db;
  AD_MD_LOCATION md;
  AD_OD_LOCATION od;
  AD_TP_LOCATION_INFO tp;
  AD_RS_LOCATION rs;
};

struct AD_FILE {
  AD_VOLCRC* adf_vol_crc;  // owned by the caller
  AD_ARCHNAME adf_archive;
  char adf_compression;  // 'G', 'U' or blank
  AD_FILE_ID adf_file_id;
  int adf_filesize;
  int adf_filesize_uncomp;  // -1 when it could not be determined
  AD_FILE_CRC* adf_file_crc;
  char adf_format;
  AD_LOCATION adf_location;
  bool adf_mounted;
  AD_FILESTAT adf_status;  // 'C' valid, 'E' recorded with an error
  AD_VOLNAME adf_volume_name;
  AD_MEDIUM adf_volume_medium;
  AD_VOLTYPE adf_volume_type;
  AD_VOLFORMAT adf_volume_format;
};
