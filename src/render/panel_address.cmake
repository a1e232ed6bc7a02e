# The street address panel of both layouts.
target_sources(fm_render PRIVATE panel_address.cc)
flyermill_test(panel_address_test SOURCES panel_address_test.cc LIBS fm_render fm_db_testing)
