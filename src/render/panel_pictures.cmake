# The picture panels (feature block, logo, banner lookup) and the photo panel.
target_sources(fm_render PRIVATE panel_features.cc panel_photos.cc)

flyermill_test(panel_pictures_test SOURCES panel_features_test.cc panel_photos_test.cc
  LIBS fm_render fm_db_testing)
