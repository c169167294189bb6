// The archive directory configuration "libCaddis" into local_ad.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "ad.h"
#include "gelderConfig.h"
#include "gelderStr.h"

namespace {

// Both bounds are inclusive and exclude the terminator, so the upper limit for a stored name is
// one less than its array: 30 for the 31 bytes of AD_SYBNAME, 6 for the 7 of AD_ARCHNAME.
bool lengthIn(const char* text, size_t low, size_t high) {
  size_t n = strlen(text);
  return n >= low && n <= high;
}

void copyName(char* dest, size_t size, const char* text) { snprintf(dest, size, "%s", text); }

// Maps a medium word to its fixed record inside local_ad, or null when no slot matches. The match
// is exact and case-sensitive, so "md" is unknown. The record is not allocated: a second entry for
// the same medium gets the same pointer and overwrites the first, and it must not be freed.
AD_MEDIUM_CONFIG* mediumRecord(const char* name) {
  struct Slot {
    const char* name;
    AD_MEDIUM medium;
    AD_MEDIUM_CONFIG* record;
  };
  static const Slot slots[] = {
      {"CD", AD_MED_CD, &local_ad.la_config_cd}, {"DB", AD_MED_DB, &local_ad.la_config_db},
      {"MD", AD_MED_MD, &local_ad.la_config_md}, {"MFS", AD_MED_MFS, &local_ad.la_config_mfs},
      {"OD", AD_MED_OD, &local_ad.la_config_od}, {"TP", AD_MED_TP, &local_ad.la_config_tp},
  };
  for (const Slot& slot : slots) {
    if (strcmp(slot.name, name) == 0) {
      slot.record->amc_medium = slot.medium;
      return slot.record;
    }
  }
  return nullptr;
}

// The handlers share one shape: tokens[0] is the keyword and is counted, so "database ARCSRV brel"
// arrives with count 3. They return 1 once the entry is stored and 0 when its shape is wrong.
// Lengths are checked before the first copy, so a rejected entry changes neither name.
int databaseEntry(int count, char** tokens) {
  if (count != 3 || !lengthIn(tokens[1], 1, 30) || !lengthIn(tokens[2], 1, 30)) return 0;
  copyName(local_ad.la_db_server_name, sizeof(AD_SYBNAME), tokens[1]);
  copyName(local_ad.la_database_name, sizeof(AD_SYBNAME), tokens[2]);
  return 1;
}

// "medium 2 MD mdfiles mds" gives priority 2, the MD record, its file table and its volume table.
// The number is parsed before the record is looked up, so a bad priority leaves the record as it
// was.
int mediumEntry(int count, char** tokens) {
  if (count != 5 || !lengthIn(tokens[3], 1, 30) || !lengthIn(tokens[4], 1, 30)) return 0;
  int priority = 0;
  if (str2int(tokens[1], &priority) != 0) return 0;
  AD_MEDIUM_CONFIG* record = mediumRecord(tokens[2]);
  if (!record) {
    ad_format_message(-10, tokens[2]);
    return 0;
  }
  record->amc_priority = priority;
  copyName(record->amc_medium_type, sizeof(AD_MEDNAME), tokens[2]);
  copyName(record->amc_file_table_name, sizeof(AD_SYBNAME), tokens[3]);
  copyName(record->amc_vol_table_name, sizeof(AD_SYBNAME), tokens[4]);
  // The list receives the record's address, not a copy. After priority 5 and then 3 for MD, it
  // holds the same record twice and both items read 3.
  if (eptr_insert(&local_ad.la_media_list, record) != 0) {
    ad_format_message(-11);
    return 0;
  }
  return 1;
}

int volumeTypeEntry(int count, char** tokens) {
  if (count != 4 || !lengthIn(tokens[1], 1, 10) || !lengthIn(tokens[2], 1, 10) ||
      !lengthIn(tokens[3], 1, 1000)) {
    return 0;
  }
  AD_MFS_CONFIG* record = static_cast<AD_MFS_CONFIG*>(calloc(1, sizeof(AD_MFS_CONFIG)));
  if (!record) {
    ad_format_message(-11);
    return -11;
  }
  copyName(record->amfsc_media_type, sizeof(AD_VOLTYPE), tokens[1]);
  copyName(record->amfsc_file_system, sizeof(AD_VOLFORMAT), tokens[2]);
  // The third word may be up to 1000 characters long, but only its first one is kept as the class.
  record->amfsc_class = tokens[3][0];
  if (eptr_insert(&local_ad.la_voltype_list, record) != 0) {
    // Until the insert succeeds the record belongs to this function, afterwards to the list.
    // archiveEntry and typedEntry follow the same rule.
    free(record);
    ad_format_message(-11);
    return -11;
  }
  return 1;
}

// The case letter is turned into its code before anything is allocated, so an unknown letter can
// return with nothing to free. The lower bound of 0 lets an archive have an empty name.
int archiveEntry(int count, char** tokens) {
  if (count != 3 || !lengthIn(tokens[1], 0, 6)) return 0;
  AD_CASE rule;
  if (strcmp(tokens[2], "L") == 0) {
    rule = AD_CASE_LOWER;
  } else if (strcmp(tokens[2], "N") == 0) {
    rule = AD_CASE_NONE;
  } else if (strcmp(tokens[2], "U") == 0) {
    rule = AD_CASE_UPPER;
  } else {
    return 0;
  }
  AD_ARCHIVE* record = static_cast<AD_ARCHIVE*>(calloc(1, sizeof(AD_ARCHIVE)));
  if (!record) {
    ad_format_message(-11);
    return 0;
  }
  copyName(record->ada_name, sizeof(AD_ARCHNAME), tokens[1]);
  record->ada_case = rule;
  if (eptr_insert(&local_ad.la_archive_list, record) != 0) {
    free(record);
    ad_format_message(-11);
    return 0;
  }
  return 1;
}

// Keeps only the name, without checking that an archive entry defines it; a repeated default
// replaces the earlier one.
int defaultEntry(int count, char** tokens) {
  if (count != 2 || !lengthIn(tokens[1], 0, 6)) return 0;
  copyName(local_ad.la_archive, sizeof(AD_ARCHNAME), tokens[1]);
  return 1;
}

// compression and format entries: a one-character type from allowed, an extension.
template <typename Record>
int typedEntry(int count, char** tokens, const char* allowed, int unknownMessage, EPTR** list,
               char Record::*type, char (Record::*ext)[6]) {
  // The one-character check has to precede strchr, which also finds the terminator: an empty type
  // would otherwise count as allowed.
  if (count != 3 || strlen(tokens[1]) != 1 || !lengthIn(tokens[2], 0, 5)) return 0;
  if (!strchr(allowed, tokens[1][0])) {
    ad_format_message(unknownMessage, tokens[1]);
    return 0;
  }
  Record* record = static_cast<Record*>(calloc(1, sizeof(Record)));
  if (!record) {
    ad_format_message(-11);
    return 0;
  }
  record->*type = tokens[1][0];
  // One size serves both record types because the ext parameter accepts nothing but a six-byte
  // member array.
  copyName(record->*ext, sizeof(AD_COMP_EXT), tokens[2]);
  if (eptr_insert(list, record) != 0) {
    free(record);
    ad_format_message(-11);
    return 0;
  }
  return 1;
}

int compressionEntry(int count, char** tokens) {
  return typedEntry<AD_COMP_CONFIG>(count, tokens, "GUC", -2, &local_ad.la_comp_list,
                                    &AD_COMP_CONFIG::acc_type, &AD_COMP_CONFIG::acc_ext);
}

int formatEntry(int count, char** tokens) {
  return typedEntry<AD_FMT_CONFIG>(count, tokens, "DFGRS", -7, &local_ad.la_fmt_list,
                                   &AD_FMT_CONFIG::afc_type, &AD_FMT_CONFIG::afc_ext);
}

int remoteEntry(int count, char** tokens) {
  if (count != 5 || !lengthIn(tokens[1], 1, 3) || !lengthIn(tokens[2], 1, 30) ||
      !lengthIn(tokens[3], 1, 30) || !lengthIn(tokens[4], 1, 30)) {
    return 0;
  }
  copyName(local_ad.la_site_id, sizeof(AD_SITE_ID), tokens[1]);
  copyName(local_ad.la_files_table, sizeof(AD_SYBNAME), tokens[2]);
  copyName(local_ad.la_media_table, sizeof(AD_SYBNAME), tokens[3]);
  copyName(local_ad.la_servers_table, sizeof(AD_SYBNAME), tokens[4]);
  // Set last, so that true means the site id and all three table names have been stored by this
  // entry.
  local_ad.la_remote = true;
  return 1;
}

// For lists whose items were allocated singly. The items are freed while the list can still be
// read, then the list itself; a null list skips the loop.
void freeItems(EPTR** list) {
  for (int i = 0; *list && i < (*list)->e_used; ++i) free((*list)->e_pointer[i]);
  eptr_free(list);
}

void reset() {
  eptr_free(&local_ad.la_media_list);  // its items are the medium records
  freeItems(&local_ad.la_fmt_list);
  freeItems(&local_ad.la_comp_list);
  local_ad.la_archive[0] = '\0';
  local_ad.la_files_table[0] = local_ad.la_media_table[0] = local_ad.la_servers_table[0] = '\0';
  local_ad.la_site_id[0] = '\0';
  local_ad.la_database_name[0] = local_ad.la_db_server_name[0] = '\0';
  local_ad.la_remote = false;
  for (AD_MEDIUM_CONFIG* m :
       {&local_ad.la_config_cd, &local_ad.la_config_db, &local_ad.la_config_md,
        &local_ad.la_config_mfs, &local_ad.la_config_od, &local_ad.la_config_tp}) {
    m->amc_medium_type[0] = '\0';
    m->amc_file_table_name[0] = '\0';
    m->amc_vol_table_name[0] = '\0';
    // Marks the medium as not configured until mediumEntry stores a number, so a medium dropped
    // from the file does not keep its priority from an earlier load.
    m->amc_priority = -1;
  }
}

// The comparators receive the records themselves, not the addresses of list slots as a qsort over
// the pointer array would pass. Comparing instead of subtracting avoids overflow for priorities
// far apart.
int priorityCompare(const void* a, const void* b) {
  int pa = static_cast<const AD_MEDIUM_CONFIG*>(a)->amc_priority;
  int pb = static_cast<const AD_MEDIUM_CONFIG*>(b)->amc_priority;
  return pa < pb ? -1 : pa > pb ? 1 : 0;
}

// Longer extensions first, so that ".fits.gz" is tried before ".gz".
int compExtCompare(const void* a, const void* b) {
  return strlen(static_cast<const AD_COMP_CONFIG*>(b)->acc_ext) >
         strlen(static_cast<const AD_COMP_CONFIG*>(a)->acc_ext);
}

int fmtExtCompare(const void* a, const void* b) {
  return strlen(static_cast<const AD_FMT_CONFIG*>(b)->afc_ext) >
         strlen(static_cast<const AD_FMT_CONFIG*>(a)->afc_ext);
}

int archiveCompare(const void* a, const void* b) {
  return strcmp(static_cast<const AD_ARCHIVE*>(a)->ada_name,
                static_cast<const AD_ARCHIVE*>(b)->ada_name);
}

int volumeTypeCompare(const void* a, const void* b) {
  return strcmp(static_cast<const AD_MFS_CONFIG*>(a)->amfsc_media_type,
                static_cast<const AD_MFS_CONFIG*>(b)->amfsc_media_type);
}

// The reader's text is appended to ad_msg before gc_msg is cleared, otherwise the reason would be
// lost. A failed config_open comes through here too, so config_close also runs in that case.
int failure() {
  ad_format_message(-3);
  msg_append(ad_msg, gc_msg);
  msg_clear(gc_msg);
  config_close();
  return -3;
}

}  // namespace

int ad_config_init() {
  char* fileName = nullptr;
  if (config_open("libCaddis", &fileName) != 0) return failure();
  ad_format_message(3, fileName);
  // Follows the open, so a configuration that cannot be opened leaves the earlier local_ad in
  // place. A failure further down leaves whatever the handlers had stored by then.
  reset();
  struct Keyword {
    const char* name;
    CONFIG_HANDLER handler;
  };
  static const Keyword required[] = {
      {"database", databaseEntry}, {"medium", mediumEntry},   {"vol_mfs", volumeTypeEntry},
      {"archive", archiveEntry},   {"default", defaultEntry}, {"compression", compressionEntry},
      {"format", formatEntry},
  };
  // One lookup per keyword, in table order, with the first nonzero result ending the load; a file
  // without a default entry therefore fails.
  for (const Keyword& keyword : required) {
    if (config_get(keyword.name, keyword.handler) != 0) return failure();
  }
  int remote = config_get("remote", remoteEntry);
  // For this keyword -3 is tolerated, which is what lets a file without a remote entry load with
  // la_remote false. The gc_msg text is then dropped, as the load counts as a success.
  if (remote != 0 && remote != -3) return failure();
  msg_clear(gc_msg);
  config_close();
  // Sorting waits until all entries are in, so the order of lines in the file does not decide the
  // order of media: priorities 2 and 1 end up as 1 and 2.
  eptr_sort(local_ad.la_media_list, priorityCompare);
  eptr_sort(local_ad.la_comp_list, compExtCompare);
  eptr_sort(local_ad.la_fmt_list, fmtExtCompare);
  eptr_sort(local_ad.la_archive_list, archiveCompare);
  eptr_sort(local_ad.la_voltype_list, volumeTypeCompare);
  return 0;
}
