// libcaddis's volume and file rows. Failures leave their reason in ad_msg. Text
// values reach the SQL only as quoted literals.
#pragma once

#include <sybdb.h>

#include "ad.h"

// Statuses of the table side (beside those of ad.h).
constexpr int AD_DB_FAILURE = -20;
constexpr int AD_NO_TABLES = -21;
constexpr int AD_BAD_MODE = -22;
constexpr int AD_NO_MEMORY = -23;

// Reset a record for a medium. 0.
int ad_file_init(AD_FILE* file, AD_MEDIUM medium);
int ad_volume_init(AD_VOLUME* volume, AD_MEDIUM medium);

// AD_FG_LOCATION (const char* volume, const char* location): 0 found, 2 not found.
// AD_FG_VOLUME (const char* volume) the first file, AD_FG_NEXT (same arguments) each
// next one: 0 while a record comes back, 2 at the end. Negative on failure.
int ad_file_get(int mode, AD_FILE* file, DBPROCESS* dbproc, AD_MEDIUM medium, ...);
// Inserts the row, or updates it when the volume already has a file at that location.
int ad_file_put(AD_FILE* file, DBPROCESS* dbproc);
int ad_file_del(DBPROCESS* dbproc, AD_MEDIUM medium, const char* volume, const char* location);

// AD_VG_MFS (AD_MEDIUM, const char* archive, const char* name, const char* type,
// time_t created), AD_VG_NAME (AD_MEDIUM, const char* name): the first match;
// AD_VG_NEXT: the next. 0 found, 1 no (more) match, negative on failure.
int ad_volume_get(int mode, AD_VOLUME* volume, DBPROCESS* dbproc, ...);
// Inserts or updates the volume row; a new removable volume gets its CRC (adv_crc,
// allocated by the library) from its archive, label and creation date.
int ad_volume_put(AD_VOLUME* volume, DBPROCESS* dbproc);
// True when type, format and class form a configured removable-volume type.
bool ad_volume_verify(const AD_VOLUME* volume);

// The CRC a new removable volume is given.
AD_VOLCRC ad_volume_crc(const char* archive, const char* label, time_t created);
