# The listing facts panel of both layouts, and the thousands grouping its lines use.
target_sources(fm_render PRIVATE panel_facts.cc format_thousands.cc)
flyermill_test(panel_facts_test SOURCES panel_facts_test.cc format_thousands_test.cc
  LIBS fm_render fm_db_testing)
