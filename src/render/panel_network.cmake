# Layout 01's network block and web address line.
target_sources(fm_render PRIVATE panel_network.cc)
flyermill_test(panel_network_test SOURCES panel_network_test.cc LIBS fm_render fm_db_testing)
