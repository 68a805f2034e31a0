// The program's start-up and shut-down.
#include "app/program.h"

#include <gtest/gtest.h>

#include "app/locale.h"
#include "engine/base/units.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"

namespace rastrix {
namespace {

TEST(Program, StartUpSetsUnitsLanguagesAndTitle) {
  // 1 is a value that StartUp must overwrite, so a start-up that skipped setting the units would
  // be caught.
  vx::SetScreenPixelsPerInch(1);
  StartUp();
  EXPECT_EQ(vx::ScreenPixelsPerInch(), ui::ScreenPixelsPerInch());
  EXPECT_EQ(ui::ScreenPixelsPerInch(), 96) << "the offscreen screen has 96 pixels per inch";
  ASSERT_EQ(Locales.size(), 2u);
  EXPECT_EQ(Locales[0].LangId, 9);
  EXPECT_EQ(Locales[1].LangId, 12);
  // StartUp registers both languages but selects none, yet it still sets the application title.
  EXPECT_EQ(CurrentLocale, -1);
  EXPECT_TRUE(LocaleStrings.AppTitle.isEmpty()) << "no language is picked at start-up";
  EXPECT_EQ(ui::ApplicationTitle(), u"Rastrix");

  // A language is selected first so that ShutDown has texts and a selection to clear.
  SelectLocale(0);
  ShutDown();
  EXPECT_TRUE(Locales.empty());
  EXPECT_EQ(CurrentLocale, -1);
  EXPECT_TRUE(LocaleStrings.AppTitle.isEmpty());
  // Puts back the defaults that other tests in the same process expect.
  vx::SetScreenPixelsPerInch(96);
  ui::SetApplicationTitle(QString());
}

}  // namespace
}  // namespace rastrix
