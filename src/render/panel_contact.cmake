# The contact panel of both layouts, the agent decision and the network owner lookup.
target_sources(fm_render PRIVATE panel_contact.cc network_owner.cc)
target_link_libraries(fm_render PUBLIC fm_cgi)
flyermill_test(panel_contact_test SOURCES panel_contact_test.cc network_owner_test.cc
  LIBS fm_render fm_db_testing)
