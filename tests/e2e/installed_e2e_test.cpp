// The installed program, as a package or `cmake --install` left it: started from a directory that
// holds no bank, it finds the bank installed beside it, shows the menu and ends on Esc. The path
// of the installed program comes from LURMETA_INSTALLED; without it there is nothing to test.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/e2e/steps.h"

namespace e2e {
namespace {

TEST(InstalledE2e, RunsFromAnywhereToTheMenuAndBack) {
    const char* installed = std::getenv("LURMETA_INSTALLED");
    if (!installed || !*installed) GTEST_SKIP() << "LURMETA_INSTALLED names no installed program";
    TempDir elsewhere;  // no xr.dat or xr.ind here
    PtyTerminal t(installed, in_dir(elsewhere.path));
    ASSERT_TRUE(pass_opening(t));
    ASSERT_TRUE(t.wait_for("the menu", [&] { return t.shows("Esc .................האיצי"); }));
    t.type("\x1b");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), Ending::code(0));
    EXPECT_TRUE(terminal_restored(t));
    EXPECT_EQ(t.errors(), "");
}

}  // namespace
}  // namespace e2e
