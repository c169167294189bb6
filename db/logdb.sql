-- The log database: messages of the system log filed by the log daemon, one row per
-- message. Widths as the message line allows them (host 15, component 25, label 25,
-- text 160).

create table recent_message (
    logdt     datetime     not null,
    wsid      varchar(15)  not null,
    compid    varchar(25)  not null,
    labelid   varchar(25)  not null,
    priorid   int          not null,
    priorstr  varchar(16)  not null,
    logmsg    varchar(160) not null
)
go

create index recent_message_dt on recent_message (logdt)
go
