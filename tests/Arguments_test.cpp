#include "fleet/Arguments.h"

#include <gtest/gtest.h>

namespace {

TEST(Arguments, NothingOrLogWithOneFile) {
    using Args = std::vector<std::u16string>;
    struct Case {
        const char* name;
        Args arguments;
        bool valid;
        std::optional<std::u16string> logPath;
    };
    const Case cases[] = {
        {"none", {}, true, std::nullopt},
        {"/log FILE", {u"/log", u"\\\\server\\ics$\\runs.log"}, true, u"\\\\server\\ics$\\runs.log"},
        {"upper case", {u"/LOG", u"x.log"}, true, u"x.log"},
        {"mixed case", {u"/Log", u"/log"}, true, u"/log"},
        {"file name with blanks", {u"/log", u"C:\\a b\\c.log"}, true, u"C:\\a b\\c.log"},
        {"/log without FILE", {u"/log"}, false, std::nullopt},
        {"/log with an empty FILE", {u"/log", u""}, false, std::nullopt},
        {"/log with two files", {u"/log", u"a", u"b"}, false, std::nullopt},
        {"FILE before /log", {u"a", u"/log"}, false, std::nullopt},
        {"unknown option", {u"/x"}, false, std::nullopt},
        {"dash form", {u"-log", u"a"}, false, std::nullopt},
        {"without the slash", {u"log", u"a"}, false, std::nullopt},
        {"longer name", {u"/logs", u"a"}, false, std::nullopt},
        {"non-ASCII look-alike", {u"/\u013Eog", u"a"}, false, std::nullopt},
        {"empty argument", {u""}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<fleet::Arguments> parsed = fleet::ParseArguments(c.arguments);
        ASSERT_EQ(parsed.has_value(), c.valid) << c.name;
        if (parsed) {
            EXPECT_EQ(parsed->logPath, c.logPath) << c.name;
        }
    }
}

}  // namespace
