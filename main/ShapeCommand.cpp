#include "main/ShapeCommand.h"

#include <istream>
#include <ostream>
#include <string>

#include "app/Unicode.h"
#include "platform/core/String.h"

int runShapeCommand(std::istream& in, std::ostream& out) {
    Unicode shaper;  // the app's table: digit keys on, default direction switches
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // CRLF input
        out << platform::toUtf8(shaper.toUnicode(platform::fromUtf8(line))) << '\n';
    }
    out.flush();
    return out ? 0 : 1;
}
