-- The night operations log: one row per executed observation, with the sky
-- transparency recorded for its observation block.

create table VELC2_NightObs (
    Request_ID        varchar(32)  not null,
    OB_ID             varchar(32)  not null,
    Sky_Transparency  varchar(32)  null,
    Transparency      int          null
)
go

create index VELC2_NightObs_ob on VELC2_NightObs (OB_ID)
go
