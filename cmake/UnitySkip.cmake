# Sources left out of unity batches (TORVEK_UNITY), by path from the repository root: each defines
# a file-local name (in an unnamed namespace, static, or a type of its own) that another source of
# the same target defines too, or a macro it does not undefine. Renaming one of the two lets the
# file join its batch again; a new clash shows as a redefinition error in a unity build.
set(TORVEK_UNITY_SKIP
  # Built into ChartView32 and the static ChartViewSpots both: alone, the archive's copy is only
  # linked where nothing else defines its functions.
  chartview/spot_shapes.cpp
  devsync/app/navi_point_dialogs.cpp
  devsync/app/tests/navi_export_wizard_test.cpp
  devsync/app/tests/navi_import_wizard_test.cpp
  devsync/app/tests/navi_point_dialog_test.cpp
  devsync/app/tests/navi_point_dialogs_test.cpp
  geostore/mom_rectangle.cpp
  geostore/mom_size.cpp
  geostore/notes/mom_char_set.cpp
  geostore/notes/tests/mom_char_test.cpp
  geostore/shapes/mom_string.cpp
  geostore/shapes/picture_dispatch.cpp
  geostore/shapes/polypoints.cpp
  geostore/shapes/rect_object.cpp
  geostore/shapes/road_point.cpp
  geostore/shapes/route.cpp
  geostore/shapes/tests/map_raster_test.cpp
  geostore/shapes/tests/mom_string_test.cpp
  geostore/shapes/tests/picture_test.cpp
  geostore/shapes/tests/polypoints_test.cpp
  geostore/shapes/tests/rect_object_test.cpp
  geostore/shapes/tests/route_test.cpp
  geostore/shapes/tests/stock_icon_test.cpp
  geostore/tests/canvas_text_test.cpp
  geostore/tests/mom_clip_test.cpp
  geostore/tests/mom_graphic_test.cpp
  geostore/tests/mom_object_test.cpp
  geostore/tests/mom_point_array_test.cpp
  geostore/tests/mom_rectangle_test.cpp
  geostore/tests/tk_object_test.cpp
  geostore/tests/tk_point_test.cpp
  geostore/tests/tk_rectangle_test.cpp
  geostore/tests/unit_code_test.cpp
  geostore/tk_point.cpp
  pathcore/path_find2.cpp
  pathcore/tables/hwy_table.cpp
  pathcore/tables/tests/toll_table_test.cpp
  pathcore/tables/toll_table.cpp
  pathcore/tests/path_find2_test.cpp
  pathcore/tests/path_find_test.cpp
  pathcore/tests/road_finder_test.cpp
  pathcore/tests/route_assembly_test.cpp
  recgrid/spf/spf_picture_field.cpp
  recgrid/spf/tests/spf_reader_test.cpp
  torvek/app/tests/frame_plugins_test.cpp
  torvek/app/tests/spot_info_page_test.cpp
  torvek/app/tests/tk_dialog_base_test.cpp
  torvek/app/tests/tk_map_view_settings_test.cpp
  torvek/app/tests/tk_map_view_styles_test.cpp
  torvek/app/tests/torvek_app_frame_test.cpp
  torvek/app/tests/torvek_map_view_frame_test.cpp
  torvek/app/tests/torvek_map_view_test.cpp
  torvek/app/tests/torvek_map_view_spot_commands_test.cpp
  torvek/app/tests/torvek_map_view_spots_fake_test.cpp
  torvek/app/tests/ui_barrier_wnd_test.cpp
  xmldom/document_type.cpp
  xmldom/element.cpp
  xmldom/parser/builders.cpp
)
