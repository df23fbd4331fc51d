// The PathFinder server library: the route engine. The type library is registered by the engine
// class itself, so the class carries no Version value.
#include "pathfinder/path_finder_engine.h"
#include "platform/com/server.h"

// Created aggregated or not.
TORVEK_COM_SERVER(nullptr, com::Aggregatable<pathfinder::PathFinderEngine>)
