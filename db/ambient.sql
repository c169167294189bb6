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
