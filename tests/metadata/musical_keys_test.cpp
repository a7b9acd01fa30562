#include <gtest/gtest.h>

#include <string>

#include "metadata/MusicalKeys.h"

namespace {

using namespace itl::keys;

int wheelNumber(std::string_view name) {
    return std::stoi(std::string(name.substr(0, name.size() - 1)));
}

TEST(MusicalKeys, NotationsAgreeKeyByKey) {
    for (std::size_t i = 0; i < 24; ++i) {
        SCOPED_TRACE(std::string(sharp[i]));
        const bool minor = i >= 12;
        EXPECT_EQ(sharp[i].back() == 'm', minor);
        EXPECT_EQ(flat[i].back() == 'm', minor);
        EXPECT_EQ(wheelDM[i].back(), minor ? 'm' : 'd');
        EXPECT_EQ(wheelBA[i].back(), minor ? 'A' : 'B');
        // Both wheels put the same key at positions seven apart.
        EXPECT_EQ((wheelNumber(wheelDM[i]) + 6) % 12 + 1, wheelNumber(wheelBA[i]));
        // Sharp and flat names differ only on the black keys.
        EXPECT_EQ(sharp[i] == flat[i], sharp[i].find('#') == std::string_view::npos);
    }
    // A major key and its relative minor (three semitones down) share a wheel position.
    for (std::size_t major = 0; major < 12; ++major)
        EXPECT_EQ(wheelNumber(wheelBA[major]), wheelNumber(wheelBA[12 + (major + 9) % 12]));
    EXPECT_EQ(allNotations[2], wheelDM);
}

}  // namespace
