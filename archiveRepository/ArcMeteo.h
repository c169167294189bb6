// One meteorological row of the ambient repository, in the scaled integers of its table.
#pragma once
#include <cstdint>

#include "ArcAmbiField.h"
#include "ZelCString.h"

// Holds one row between the setters, which scale the readings, and getSQLInsertData(), which
// writes out the fields that were set. The fields are public, so a caller can also assign an
// already scaled value directly, as the tests do with date_.
class ArcMeteo {
 public:
  ArcMeteo() = default;

  void AMBI_DATE(const ZelCString& date);
  void AMBI_INTERVAL(double v);
  void AMBI_TEMP1(double v);
  void AMBI_TEMP2(double v);
  void AMBI_TEMP3(double v);
  void AMBI_TEMPDEW1(double v);
  void AMBI_TEMPDEW2(double v);
  void AMBI_RHUM1(double v);
  void AMBI_RHUM2(double v);
  void AMBI_PRES(double v);
  void AMBI_PRESQNH(double v);
  void AMBI_WIND_DIR1(double v);
  void AMBI_WIND_DIR2(double v);
  void AMBI_WIND_SPEED1(double v);
  void AMBI_WIND_SPEED2(double v);
  void AMBI_WIND_SPEEDU(double v);
  void AMBI_WIND_SPEEDV(double v);
  void AMBI_WIND_SPEEDW(double v);
  void AMBI_DUSTS1(int v);
  void AMBI_DUSTS2(int v);
  void AMBI_DUSTL1(int v);
  void AMBI_DUSTL2(int v);

  // Gives the text from the column list on, such as "(start_date, t1) VALUES (-2000, -350)"; the
  // caller puts "INSERT INTO" and the table name in front.
  ZelCString getSQLInsertData() const;

  int32_t date_ = 0;  // 0: no time stamp
  // UNSET keeps a column out of the insert, so the database stores NULL. Zero would not do as the
  // mark, since it is a valid reading.
  int32_t interval_ = ArcAmbiField::UNSET;
  int32_t temp1_ = ArcAmbiField::UNSET;
  int32_t temp2_ = ArcAmbiField::UNSET;
  int32_t temp3_ = ArcAmbiField::UNSET;
  int32_t tempdew1_ = ArcAmbiField::UNSET;
  int32_t tempdew2_ = ArcAmbiField::UNSET;
  int32_t rhum1_ = ArcAmbiField::UNSET;
  int32_t rhum2_ = ArcAmbiField::UNSET;
  int32_t pres_ = ArcAmbiField::UNSET;
  int32_t presqnh_ = ArcAmbiField::UNSET;
  int32_t winddir1_ = ArcAmbiField::UNSET;
  int32_t winddir2_ = ArcAmbiField::UNSET;
  int32_t windspeed1_ = ArcAmbiField::UNSET;
  int32_t windspeed2_ = ArcAmbiField::UNSET;
  int32_t windspeedu_ = ArcAmbiField::UNSET;
  int32_t windspeedv_ = ArcAmbiField::UNSET;
  int32_t windspeedw_ = ArcAmbiField::UNSET;
  int32_t dusts1_ = ArcAmbiField::UNSET;
  int32_t dusts2_ = ArcAmbiField::UNSET;
  int32_t dustl1_ = ArcAmbiField::UNSET;
  int32_t dustl2_ = ArcAmbiField::UNSET;
};
