-- The columns of observations..data_products that the packer reads; the frame
-- ingestion owns the real table.
create table data_products (
    dp_id    varchar(64) not null,
    prog_id  varchar(32) null,
    ins_id   varchar(16) null,
    mjd_obs  float       null,
    ob_id    int         null,
    dp_cat   varchar(16) null
)
go
