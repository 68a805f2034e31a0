// The localisation base window and the information window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QTimer>

#include "app/form_info.h"
#include "app/form_local.h"
#include "app/languages.h"
#include "app/locale.h"

namespace rastrix {
namespace {

// Counts Localize calls and records, in FormShow, whether the texts were already set at that
// point.
class CountingForm : public TFormlocal {
 public:
  void Localize() override {
    TFormlocal::Localize();
    ++localize_calls;
  }
  int localize_calls = 0;

 protected:
  void FormShow() override { shown_localized = Localized(); }

 public:
  bool shown_localized = false;
};

// Texts are set exactly once before the first show, not on later shows. Relocalize redoes them at
// once while visible and defers them to the next show while hidden.
TEST(FormLocal, LocalizesOnceBeforeItsFirstShowAndAgainAfterRelocalize) {
  CountingForm form;
  EXPECT_FALSE(form.Localized());
  EXPECT_EQ(form.localize_calls, 0);
  form.show();
  EXPECT_EQ(form.localize_calls, 1);
  EXPECT_TRUE(form.shown_localized) << "texts must be set before the window's own show work";
  form.hide();
  form.show();
  EXPECT_EQ(form.localize_calls, 1) << "a second show keeps the texts it has";

  form.Relocalize();  // visible: at once
  EXPECT_EQ(form.localize_calls, 2);
  form.hide();
  form.Relocalize();  // hidden: at the next show
  EXPECT_EQ(form.localize_calls, 2);
  // Relocalizing a hidden window clears the flag until that next show.
  EXPECT_FALSE(form.Localized());
  form.show();
  EXPECT_EQ(form.localize_calls, 3);
}

// Registers the English and French strings before each test and tears the registry down after it.
class InfoWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    InitializeLocaleRegistry();
    RegisterEnglish();
    RegisterFrench();
  }
  void TearDown() override { FinalizeLocaleRegistry(); }
};

// Checks the designed geometry: a frameless 563 × 140 window with a 5 s timer that has not started
// yet.
TEST_F(InfoWindowTest, LaidOutAsDesigned) {
  TFormTemp form;
  EXPECT_EQ(form.objectName(), u"FormTemp");
  EXPECT_EQ(form.windowTitle(), u" ");
  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form.size(), QSize(563, 140));
  EXPECT_EQ(form.Timer1().interval(), 5000);
  EXPECT_FALSE(form.Timer1().isActive()) << "the timer waits for the first show";

  const auto* shape = form.findChild<QFrame*>(QStringLiteral("Shape1"));
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->geometry(), QRect(0, 0, 563, 95));
  EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("sImage2"))->geometry(), QRect(240, 30, 57, 55));
  EXPECT_EQ(form.LabelInfoTask().pos(), QPoint(16, 8));
  EXPECT_TRUE(form.LabelInfoTask().font().bold());
  EXPECT_EQ(form.LabelInfoTask().font().pixelSize(), 13);
}

// The label must stay inside the window and end above y = 30, where the picture sImage2 begins.
TEST_F(InfoWindowTest, ShowsTheNoticeOfTheSelectedLanguageWithinTheWindow) {
  for (int language : {0, 1}) {
    SelectLocale(language);
    TFormTemp form;
    form.show();
    EXPECT_EQ(form.LabelInfoTask().text(), LocaleStrings.MinimizeNotice);
    const QRect label = form.LabelInfoTask().geometry();
    EXPECT_TRUE(form.rect().contains(label)) << "label runs off the window";
    EXPECT_LE(label.bottom(), 30) << "label reaches into the picture";
    form.hide();
  }
}

// A doubled notice must wrap, so the label grows taller than one text line yet stays inside the
// window.
TEST_F(InfoWindowTest, LongNoticeWrapsInsideTheWindow) {
  SelectLocale(0);
  LocaleStrings.MinimizeNotice = LocaleStrings.MinimizeNotice.repeated(2);
  TFormTemp form;
  form.show();
  EXPECT_TRUE(form.LabelInfoTask().wordWrap());
  EXPECT_TRUE(form.rect().contains(form.LabelInfoTask().geometry()));
  EXPECT_GT(form.LabelInfoTask().height(), form.LabelInfoTask().fontMetrics().height());
}

// The timer is cut to 50 ms. An Accepted result proves the timer closed the window, because the 5
// s guard would have rejected it instead.
TEST_F(InfoWindowTest, ClosesItselfWithoutAnyUserAction) {
  SelectLocale(0);
  TFormTemp form;
  form.Timer1().setInterval(50);
  // Should the window not close itself, this guard ends the modal run with another result.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &form, &QDialog::reject);
  guard.start(5000);

  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(form.ShowModal(), QDialog::Accepted);
  EXPECT_GE(clock.elapsed(), 50);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.Timer1().isActive()) << "the timer runs once";
}

// Once stopped, the timer stays stopped through a hide and a second show, so only the first show
// starts it.
TEST_F(InfoWindowTest, TimerStartsOnlyAtTheFirstShow) {
  TFormTemp form;
  form.show();
  EXPECT_TRUE(form.Timer1().isActive());
  form.Timer1().stop();
  form.hide();
  form.show();
  EXPECT_FALSE(form.Timer1().isActive());
}

}  // namespace
}  // namespace rastrix
