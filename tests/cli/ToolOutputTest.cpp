// How the tool shows a file name, for each prompt the user may type it
// again at.
#include "cli/ToolOutput.h"

#include <gtest/gtest.h>

namespace {

TEST(ToolOutputTest, NamesAreQuotedForThePrompt)
{
    const struct {
        std::string name;
        std::string posix;
        std::string cmd;
    } cases[] = {
        {"plain.log", "plain.log", "plain.log"},
        {"Z:\\plant\\hist\\a.log", "'Z:\\\\plant\\\\hist\\\\a.log'", "Z:\\plant\\hist\\a.log"},
        {"Z:\\plant\\hist\\a b.log", "'Z:\\\\plant\\\\hist\\\\a b.log'", "\"Z:\\plant\\hist\\a b.log\""},
        {"d\xC3\xA4t\xC3\xA4 \xCE\xA9.hst", "'d\xC3\xA4t\xC3\xA4 \xCE\xA9.hst'", "\"d\xC3\xA4t\xC3\xA4 \xCE\xA9.hst\""},
        {"x&y(1).log", "x&y(1).log", "\"x&y(1).log\""},
        {"it's", "'it\\'s'", "\"it's\""},
        {"tab\there", "'tab\\there'", "tab\xEF\xBF\xBDhere"},
        // A byte that is not UTF-8, and the lone surrogate that stands for it.
        {"bad\xFF", "'bad\\xFF'", "bad\xEF\xBF\xBD"},
        {"bad\xED\xB3\xBF", "'bad\\xFF'", "bad\xEF\xBF\xBD"},
        {"*.log", "'*.log'", "*.log"},
        {"", "''", "\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayName(c.name, TZ_QUOTE_POSIX), c.posix) << c.name;
        EXPECT_EQ(DisplayName(c.name, TZ_QUOTE_CMD), c.cmd) << c.name;
    }
}

} // namespace
