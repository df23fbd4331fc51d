# Sources left out of unity batches (TORVEK_UNITY), by path from the repository root: each defines
# a file-local name (in an unnamed namespace, static, or a type of its own) that another source of
# the same target defines too, or a macro it does not undefine. Renaming one of the two lets the
# file join its batch again; a new clash shows as a redefinition error in a unity build.
set(TORVEK_UNITY_SKIP
  # Built into ChartView32 and the static ChartViewSpots both: alone, the archive's copy is only
  # linked where nothing else defines its functions.
  chartview/spot_shapes.cpp
  xmldom/document_type.cpp
  xmldom/element.cpp
  xmldom/parser/document_builder.cpp
  xmldom/parser/dtd_builder.cpp
  # Its scenario helpers (the sample home, the page parser) share names with scenario_test.cpp's.
  navpilot/app/tests/route_scenario_test.cpp
  # Its sample home shares its name with scenario_test.cpp's.
  torvek/app/tests/paste_scenario_test.cpp
  # Its stock property and property page tables share their names with route_panel.cpp's.
  uicontrols/routepanel/route_point_list.cpp
)
