-- The observations tables the data client's header tests read: data_products as the
-- frame ingestion's schema has it, and the stored headers.

-- Raw frames of the archive: one row per FITS frame, written by the frame ingestion,
-- read by the packer and by the media queueing tool's summary files. dp_id is the
-- data product id, which is also the frame's archive file id. ra and dec are in
-- milliarcseconds; -2147483648 stands for a coordinate that was not read.
create table data_products (
    dp_id            varchar(45)  not null,
    ob_id            int          null,
    tel_id           varchar(30)  null,
    ins_id           varchar(30)  null,
    prog_id          varchar(20)  null,
    dp_cat           varchar(30)  null,
    dp_type          varchar(30)  null,
    dp_tech          varchar(30)  null,
    light_path       varchar(255) null,
    det_dit          float        null,
    det_ndit         int          null,
    det_chop_cycles  int          null,
    mjd_obs          float        null,
    exp_start        datetime     null,
    rel_date         datetime     null,
    exptime          float        null,
    tpl_seqno        int          null,
    tpl_expno        int          null,
    det_expid        int          null,
    det_id           varchar(30)  null,
    ra               int          not null,
    dec              int          not null,
    object           varchar(64)  null,
    ins_mode         varchar(40)  null,
    obs_name         varchar(70)  null,
    naxis1           int          null,
    naxis2           int          null,
    tel_airm_start   float        null,
    det_chip1id      varchar(30)  null,
    origfile         varchar(128) null,
    filter_path      varchar(255) null,
    gris_path        varchar(255) null,
    grat_path        varchar(255) null,
    slit_path        varchar(255) null
)
go

-- A second insert of the same frame fails as a duplicate.
create unique index data_products_id on data_products (dp_id)
go

-- Stored headers: one row per header of a frame, ext_id 0 for the primary; hdr_data
-- is the zlib stream of the header text.
create table dp_headers (
    dp_id     varchar(45)  not null,
    ext_id    int          not null,
    hdr_data  image        null
)
go

create unique index dp_headers_id on dp_headers (dp_id, ext_id)
go
