-- The rights of a line's stations and of its report, once the tables exist (the first connection
-- of ovov_owner made them). Run by ovov_owner or a superuser.
GRANT USAGE ON SCHEMA ovov TO ovov_station, ovov_report;
GRANT SELECT ON ALL TABLES IN SCHEMA ovov TO ovov_station, ovov_report;
GRANT INSERT, UPDATE ON ovov.batches, ovov.stations, ovov.units TO ovov_station;
GRANT INSERT ON ovov.serial_rewinds TO ovov_station;
GRANT USAGE ON ALL SEQUENCES IN SCHEMA ovov TO ovov_station;
