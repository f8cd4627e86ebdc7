#pragma once
// `velandra shape`: reads logical lines (UTF-8) and prints each line as the app's shaper
// shows it (visual order, presentation forms), one output line per input line.
#include <iosfwd>

int runShapeCommand(std::istream& in, std::ostream& out);
