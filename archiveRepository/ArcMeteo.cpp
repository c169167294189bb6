/*
 * Converts meteorological readings to the scaled integers of the table and builds the column and
 * value part of an INSERT. A setter multiplies its reading by a fixed factor through encode() and
 * stores the result; getSQLInsertData() then pairs the fields with their column names, and those
 * still UNSET are left out.
 */
#include "ArcMeteo.h"

#include "ArcTime.h"

using ArcAmbiField::encode;

void ArcMeteo::AMBI_DATE(const ZelCString& date) {
  // Text that does not parse gives 0, the mark for no time stamp.
  date_ = static_cast<int32_t>(stringToUnixTime80(date));
}
// Factor 1 rounds to a whole number: a humidity of 45.6 becomes 46.
void ArcMeteo::AMBI_INTERVAL(double v) { interval_ = encode(v, 1); }
// Factor 100 keeps hundredths: -3.5 becomes -350.
void ArcMeteo::AMBI_TEMP1(double v) { temp1_ = encode(v, 100); }
void ArcMeteo::AMBI_TEMP2(double v) { temp2_ = encode(v, 100); }
void ArcMeteo::AMBI_TEMP3(double v) { temp3_ = encode(v, 100); }
void ArcMeteo::AMBI_TEMPDEW1(double v) { tempdew1_ = encode(v, 100); }
void ArcMeteo::AMBI_TEMPDEW2(double v) { tempdew2_ = encode(v, 100); }
void ArcMeteo::AMBI_RHUM1(double v) { rhum1_ = encode(v, 1); }
void ArcMeteo::AMBI_RHUM2(double v) { rhum2_ = encode(v, 1); }
void ArcMeteo::AMBI_PRES(double v) { pres_ = encode(v, 100); }
void ArcMeteo::AMBI_PRESQNH(double v) { presqnh_ = encode(v, 100); }
void ArcMeteo::AMBI_WIND_DIR1(double v) { winddir1_ = encode(v, 1); }
void ArcMeteo::AMBI_WIND_DIR2(double v) { winddir2_ = encode(v, 1); }
void ArcMeteo::AMBI_WIND_SPEED1(double v) { windspeed1_ = encode(v, 100); }
void ArcMeteo::AMBI_WIND_SPEED2(double v) { windspeed2_ = encode(v, 100); }
void ArcMeteo::AMBI_WIND_SPEEDU(double v) { windspeedu_ = encode(v, 100); }
void ArcMeteo::AMBI_WIND_SPEEDV(double v) { windspeedv_ = encode(v, 100); }
void ArcMeteo::AMBI_WIND_SPEEDW(double v) { windspeedw_ = encode(v, 100); }
// Dust values are integers already and are stored without scaling.
void ArcMeteo::AMBI_DUSTS1(int v) { dusts1_ = v; }
void ArcMeteo::AMBI_DUSTS2(int v) { dusts2_ = v; }
void ArcMeteo::AMBI_DUSTL1(int v) { dustl1_ = v; }
void ArcMeteo::AMBI_DUSTL2(int v) { dustl2_ = v; }

ZelCString ArcMeteo::getSQLInsertData() const {
  // The order of this list is the column order of the text, whatever order the setters ran in.
  return ArcAmbiField::insertData(
      date_,
      {{"interval", interval_}, {"t1", temp1_},       {"t2", temp2_},       {"t3", temp3_},
       {"td1", tempdew1_},      {"td2", tempdew2_},   {"rh1", rhum1_},      {"rh2", rhum2_},
       {"pr", pres_},           {"prq", presqnh_},    {"wd1", winddir1_},   {"wd2", winddir2_},
       {"ws1", windspeed1_},    {"ws2", windspeed2_}, {"wsu", windspeedu_}, {"wsv", windspeedv_},
       {"wsw", windspeedw_},    {"dus1", dusts1_},    {"dus2", dusts2_},    {"dul1", dustl1_},
       {"dul2", dustl2_}});
}
