-- The lists' text search folds the case of ASCII letters only, whatever the database's locale,
-- as the embedded service's does: the searched texts are compared as bytes. This step once
-- replaced both lists to do so; step 006 now makes the lists from the record kinds'
-- description with that comparison, on a new database and on one past this step alike, so
-- nothing is left to do here.
SELECT 1;
