-- Ambient measurements of the two observatory sites, written by the frame ingestion
-- from the ambient parameter files and read by the quality-control tool.

-- Seeing: start_date is the negated number of whole seconds since 1980-01-01
-- 00:00:00; fwhm is in hundredths of an arcsecond, 255 marking an invalid value. The
-- other columns are scaled integers as the ingestion writes them.
create table seeing_velcora (
    start_date  int  not null,
    interval    int  null,
    fwhm        int  null,
    ra          int  null,
    dec         int  null,
    airmass     int  null,
    tau         int  null,
    rfl         int  null,
    tet         int  null
)
go

-- One measurement per time: a parameter file ingested twice is a duplicate.
create unique index seeing_velcora_date on seeing_velcora (start_date)
go

create table seeing_morvent (
    start_date  int  not null,
    interval    int  null,
    fwhm        int  null,
    ra          int  null,
    dec         int  null,
    airmass     int  null,
    tau         int  null,
    rfl         int  null,
    tet         int  null
)
go

create unique index seeing_morvent_date on seeing_morvent (start_date)
go

-- Meteorological measurements of the two sites, one row per sampling time, as the
-- frame ingestion's ambient repository writes them (integer-scaled values).
create table meteo_velcora (
    start_date  int  not null,
    interval    int  null,
    t1 int null, t2 int null, t3 int null,
    td1 int null, td2 int null,
    rh1 int null, rh2 int null,
    pr  int null, prq int null,
    wd1 int null, wd2 int null,
    ws1 int null, ws2 int null,
    wsu int null, wsv int null, wsw int null,
    dus1 int null, dus2 int null, dul1 int null, dul2 int null
)
go

create unique index meteo_velcora_date on meteo_velcora (start_date)
go

create table meteo_morvent (
    start_date  int  not null,
    interval    int  null,
    t1 int null, t2 int null, t3 int null,
    td1 int null, td2 int null,
    rh1 int null, rh2 int null,
    pr  int null, prq int null,
    wd1 int null, wd2 int null,
    ws1 int null, ws2 int null,
    wsu int null, wsv int null, wsw int null,
    dus1 int null, dus2 int null, dul1 int null, dul2 int null
)
go

create unique index meteo_morvent_date on meteo_morvent (start_date)
go
