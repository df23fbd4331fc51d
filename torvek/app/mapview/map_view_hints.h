#pragma once
// What the map document's views are told to redo (the hint of docview::View::OnUpdate). The numbers
// are what documents and views pass along as the bare hint; any other number asks nothing.
namespace torvek {

enum class MapViewHint : long {
    // All of the below, in the order ClearSpots, AddSpots, LayOutLabels, Redraw.
    Everything = 0,
    // The control redraws and the document takes the place's name as its title.
    Redraw = 1,
    // Every spot leaves the control.
    ClearSpots = 2,
    // The spot list goes into the control, whose own undo is then switched off.
    AddSpots = 3,
    // The labels of the control's spots are laid out again with the view's font.
    LayOutLabels = 6,
};

// The bare hint the document passes to its views.
constexpr long hintValue(MapViewHint hint) { return static_cast<long>(hint); }

}  // namespace torvek
