/*
 * Runs the shaping command on in-memory streams and compares its exit code and exact UTF-8 output.
 */
#include "main/ShapeCommand.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/core/String.h"

namespace {

TEST(ShapeCommand, PrintsOneVisualLinePerLogicalLine) {
    std::istringstream in(
        "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85\n"  // salam
        "Hello 123\r\n"                       // CRLF input, Latin only: unchanged
        "\n"
        "\xD8\xA8 2.5 \xD8\xA8");  // no final line feed
    std::ostringstream out;
    EXPECT_EQ(runShapeCommand(in, out), 0);
    // Four letters give three glyphs in visual order: meem, the lam-alef ligature, seen. The last
    // line gains a line feed.
    const std::string want = platform::toUtf8(u"\uFEE1\uFEFC\uFEB3\nHello 123\n\n\uFE8F 2.5 \uFE8F\n");
    EXPECT_EQ(out.str(), want);
}

TEST(ShapeCommand, EmptyInputPrintsNothing) {
    std::istringstream in("");
    std::ostringstream out;
    EXPECT_EQ(runShapeCommand(in, out), 0);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
