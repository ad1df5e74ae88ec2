-- The rights of a line's stations and of its report, once the tables exist (the first connection
-- of ovov_owner made them). Run by ovov_owner or a superuser.
--
-- A station reads the tables and changes them only through the functions of the schema ovov. They
-- run with the rights of the tables' owner (SECURITY DEFINER): each takes the station's row and
-- the secret that station registered with, and changes that station's row and its own units only;
-- no function changes a batch's image, first number or offset once the batch is made. Row-level
-- security was not taken: every station logs in as the one role ovov_station, so a policy could
-- tell one station from another only by what the session says of itself (a setting any station
-- may set to another's number), and a policy chooses rows, not which columns of a row may change.
--
-- The page of the line (ovov line serve) reads as ovov_page: it only reads, and listens on the
-- line's channel (which needs no right).
--
-- The rights an earlier version of this block gave on the tables themselves are taken back first.
REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON ALL TABLES IN SCHEMA ovov FROM ovov_station;
REVOKE USAGE ON ALL SEQUENCES IN SCHEMA ovov FROM ovov_station;
GRANT USAGE ON SCHEMA ovov TO ovov_station, ovov_report, ovov_page;
GRANT SELECT ON ALL TABLES IN SCHEMA ovov TO ovov_station, ovov_report, ovov_page;
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA ovov TO ovov_station;
