#pragma once

#include <string>

// Where the station keeps its files by default: $XDG_STATE_HOME/vedarer-ovov/, by default
// ~/.local/state/vedarer-ovov/. Empty when there is no home folder to put them in.
std::string DefaultStationStatePath();  // station.ini: the next serial number
std::string DefaultStationLogPath();  // station.log: one line per unit
