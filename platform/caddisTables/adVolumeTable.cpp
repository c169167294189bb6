// Volume rows: lookups (materialised, so the connection is free again at once) and
// insert-or-update.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "adTableSql.h"
#include "crc.h"
#include "dbWrapper.h"

namespace {

// CRC values handed out through adv_crc live until the process ends.
std::deque<AD_VOLCRC> crcStore;
std::vector<AD_VOLUME> pending;
size_t nextPending = 0;

AD_VOLCRC* keepCrc(AD_VOLCRC crc) {
  crcStore.push_back(crc);
  return &crcStore.back();
}

const char* MFS_COLUMNS =
    "select archive, volume_name, creation_date, ingest_date, hostname, mount_point, nfiles, "
    "nkbytes, type, format, class, verify_date, convert(varchar(12), crc) from ";

int readMfsRow(DBPROCESS* db, AD_VOLUME* v) {
  ad_volume_init(v, AD_MED_MFS);
  AD_MFS_VOLUME& m = v->adv_vol_info.mfs;
  char crc[16] = "";
  char cls[2] = "";
  int rc = 0;
  if ((rc = adText(db, 1, v->adv_archive, sizeof v->adv_archive)) ||
      (rc = adText(db, 2, v->adv_volume_name, sizeof v->adv_volume_name)) ||
      (rc = adText(db, 5, m.fsv_hostname, sizeof m.fsv_hostname)) ||
      (rc = adText(db, 6, m.fsv_mount_point, sizeof m.fsv_mount_point)) ||
      (rc = adText(db, 9, m.fsv_type, sizeof m.fsv_type)) ||
      (rc = adText(db, 10, m.fsv_format, sizeof m.fsv_format)) ||
      (rc = adText(db, 11, cls, sizeof cls)) || (rc = adText(db, 13, crc, sizeof crc)))
    return rc;
  db_timedata(db, 3, &m.fsv_creation_date);
  db_timedata(db, 4, &m.fsv_ingest_date);
  db_timedata(db, 12, &m.fsv_verify_date);
  db_intdata(db, 7, &m.fsv_nfiles);
  db_intdata(db, 8, &m.fsv_nkbytes);
  m.fsv_class = cls[0];
  v->adv_mounted = m.fsv_mount_point[0] != '\0';
  if (crc[0]) v->adv_crc = keepCrc(static_cast<AD_VOLCRC>(strtoul(crc, nullptr, 10)));
  return 0;
}

int readMdRow(DBPROCESS* db, AD_VOLUME* v) {
  ad_volume_init(v, AD_MED_MD);
  char mounted[2] = "";
  int rc = 0;
  if ((rc = adText(db, 1, v->adv_volume_name, sizeof v->adv_volume_name)) ||
      (rc = adText(db, 2, v->adv_vol_info.md.mdv_mount_point,
                   sizeof v->adv_vol_info.md.mdv_mount_point)) ||
      (rc = adText(db, 3, mounted, sizeof mounted)) ||
      (rc = adText(db, 4, v->adv_archive, sizeof v->adv_archive)))
    return rc;
  // A disk recorded without an archive belongs to the default one.
  if (!v->adv_archive[0])
    snprintf(v->adv_archive, sizeof v->adv_archive, "%s", local_ad.la_archive);
  v->adv_mounted = mounted[0] == 'Y';
  return 0;
}

int takeNext(AD_VOLUME* volume) {
  if (nextPending >= pending.size()) return 1;
  *volume = pending[nextPending++];
  return 0;
}

}  // namespace

AD_VOLCRC ad_volume_crc(const char* archive, const char* label, time_t created) {
  std::string key = std::string(archive) + label + std::to_string(static_cast<long long>(created));
  return crc_buffer(key.size(), key.data());
}

int ad_volume_get(int mode, AD_VOLUME* volume, DBPROCESS* dbproc, ...) {
  if (mode == AD_VG_NEXT) return takeNext(volume);
  va_list args;
  va_start(args, dbproc);
  AD_MEDIUM medium = static_cast<AD_MEDIUM>(va_arg(args, int));
  std::string where;
  if (mode == AD_VG_MFS && medium == AD_MED_MFS) {
    const char* archive = va_arg(args, const char*);
    const char* name = va_arg(args, const char*);
    const char* type = va_arg(args, const char*);
    time_t created = va_arg(args, time_t);
    where = "archive = " + adQuote(archive) + " and volume_name = " + adQuote(name) +
            " and type = " + adQuote(type) + " and creation_date = " + db_time_literal(created);
  } else if (mode == AD_VG_NAME) {
    const char* name = va_arg(args, const char*);
    where = std::string(medium == AD_MED_MFS ? "volume_name" : "diskname") + " = " + adQuote(name);
  } else {
    va_end(args);
    adTableMessage(AD_BAD_MODE, mode);
    return AD_BAD_MODE;
  }
  va_end(args);
  AD_TABLES tables;
  int rc = adTablesFor(medium, &tables);
  if (rc != 0) return rc;
  pending.clear();
  nextPending = 0;
  std::string sql = medium == AD_MED_MFS
                        ? MFS_COLUMNS + tables.volumes + " where " + where + " order by archive"
                        : "select diskname, mount_point, mounted, archive from " + tables.volumes +
                              " where " + where;
  rc = adRun(dbproc, sql, [medium](DBPROCESS* db) {
    AD_VOLUME row;
    int status = medium == AD_MED_MFS ? readMfsRow(db, &row) : readMdRow(db, &row);
    if (status == 0) pending.push_back(row);
    return status;
  });
  if (rc != 0) return rc;
  return takeNext(volume);
}

namespace {

std::string orNull(const char* text) { return text && text[0] ? adQuote(text) : "null"; }

int putMfs(AD_VOLUME* v, DBPROCESS* dbproc, const AD_TABLES& tables) {
  AD_MFS_VOLUME& m = v->adv_vol_info.mfs;
  if (!v->adv_crc)
    v->adv_crc = keepCrc(ad_volume_crc(v->adv_archive, v->adv_volume_name, m.fsv_creation_date));
  std::string crc = adCrcText(*v->adv_crc);
  char cls[2] = {m.fsv_class, '\0'};
  std::string values[] = {adQuote(v->adv_archive),
                          adQuote(v->adv_volume_name),
                          db_time_literal(m.fsv_creation_date),
                          db_time_literal(m.fsv_ingest_date),
                          orNull(m.fsv_hostname),
                          orNull(m.fsv_mount_point),
                          std::to_string(m.fsv_nfiles),
                          std::to_string(m.fsv_nkbytes),
                          adQuote(m.fsv_type),
                          orNull(m.fsv_format),
                          orNull(cls),
                          db_time_literal(m.fsv_verify_date),
                          crc};
  const char* columns[] = {"archive",  "volume_name", "creation_date", "ingest_date",
                           "hostname", "mount_point", "nfiles",        "nkbytes",
                           "type",     "format",      "class",         "verify_date"};
  std::string set, list;
  for (size_t i = 0; i < 12; ++i)
    set += std::string(i ? ", " : "") + columns[i] + " = " + values[i];
  for (size_t i = 0; i < 13; ++i) list += std::string(i ? ", " : "") + values[i];
  std::string sql = "if exists (select 1 from " + tables.volumes + " where crc = " + crc +
                    ")\n  update " + tables.volumes + " set " + set + " where crc = " + crc +
                    "\nelse\n  insert into " + tables.volumes + " values (" + list + ")";
  return adRun(dbproc, sql);
}

int putMd(AD_VOLUME* v, DBPROCESS* dbproc, const AD_TABLES& tables) {
  std::string name = adQuote(v->adv_volume_name);
  std::string mount = orNull(v->adv_vol_info.md.mdv_mount_point);
  std::string mounted = v->adv_mounted ? "'Y'" : "'N'";
  std::string archive = orNull(v->adv_archive);
  std::string sql = "if exists (select 1 from " + tables.volumes + " where diskname = " + name +
                    ")\n  update " + tables.volumes + " set mount_point = " + mount +
                    ", mounted = " + mounted + ", archive = " + archive +
                    " where diskname = " + name + "\nelse\n  insert into " + tables.volumes +
                    " (diskname, mount_point, mounted, archive) values (" + name + ", " + mount +
                    ", " + mounted + ", " + archive + ")";
  return adRun(dbproc, sql);
}

}  // namespace

int ad_volume_put(AD_VOLUME* volume, DBPROCESS* dbproc) {
  AD_TABLES tables;
  int rc = adTablesFor(volume->adv_medium_type, &tables);
  if (rc != 0) return rc;
  return volume->adv_medium_type == AD_MED_MFS ? putMfs(volume, dbproc, tables)
                                               : putMd(volume, dbproc, tables);
}
