-- The calibration database as the master-calibration download reads it: the
-- instrument tables, the FITS keywords they index, the products; and the keyword
-- table of instrument INSTR (tests and demonstration).

create table calib_tables (
    name      varchar(64) not null,
    instrume  varchar(32) not null
)
go

create table calib_columns (
    name     varchar(64)  not null,
    tname    varchar(64)  not null,
    keyword  varchar(128) not null
)
go

create table data_products (
    dp_id     varchar(128) not null,
    cdbfile   varchar(255) null,
    mjd_obs   float        not null,
    pro_catg  varchar(64)  not null,
    instrume  varchar(32)  not null
)
go

-- The keyword columns of instrument INSTR's products (no mjd_obs of its own: the
-- product statement names mjd_obs unqualified).
create table instr_products (
    dp_id     varchar(128) not null,
    det_dit   float        null,
    ins_mode  varchar(32)  null,
    det_binx  int          null
)
go
