-- Functions the schema's owner makes after this step (a later step, or by hand) are executable
-- by nobody until granted. The default has to name the owner, not the schema: a default for one
-- schema can only add privileges to the defaults of all schemas, so it cannot take away the
-- EXECUTE everyone gets on a new function.
ALTER DEFAULT PRIVILEGES FOR ROLE tavrel_owner REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC;
