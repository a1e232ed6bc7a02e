# Hardening: many runs at once through lighttpd, faults of every outside part, limits of memory
# and time, and secrets kept out of logs and answers.
flyermill_e2e(harden_parallel harden_parallel.py)
flyermill_e2e(harden_faults harden_faults.py)
# The catalog that cannot be opened, with the retry shortened through its test hook.
flyermill_test(harden_catalog_test SOURCES harden_catalog_test.cc LIBS fm_render fm_listing)
target_compile_definitions(harden_catalog_test PRIVATE
  FLYERMILL_SOURCE_DIR_DEFAULT="${PROJECT_SOURCE_DIR}")
flyermill_e2e(harden_limits harden_limits.py)
# A sanitizer build's shadow memory is no part of the program's own peak.
set_property(TEST harden_limits APPEND PROPERTY ENVIRONMENT "FLYERMILL_SANITIZE=${FLYERMILL_SANITIZE}")
# Catalogs that are locked or stalled, and catalog servers that would take the password in clear.
flyermill_e2e(harden_waits harden_waits.py)
