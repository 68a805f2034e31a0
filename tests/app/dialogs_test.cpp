// Qt's own dialogs behind the program's dialog interface.
#include "platform/ui/dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>

namespace rastrix::ui {
namespace {

// Answers the modal dialog that `ask` opens with `answer` (accepting) or cancels it (nullopt),
// after recording its echo mode.
QString AnswerPasswordBox(const std::optional<QString>& answer, QLineEdit::EchoMode& echo) {
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    echo = box->textEchoMode();
    if (answer) {
      box->setTextValue(*answer);
      box->accept();
    } else {
      box->setTextValue(QStringLiteral("typed, then cancelled"));
      box->reject();
    }
  });
  return CurrentDialogs().InputPassword(nullptr, "Caption", "Prompt");
}

TEST(QtDialogs, ThePasswordBoxHidesWhatIsTypedAndCancelGivesTheEmptyText) {
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  EXPECT_EQ(AnswerPasswordBox(QStringLiteral("s3cret"), echo), u"s3cret");
  EXPECT_EQ(echo, QLineEdit::Password);
  echo = QLineEdit::Normal;
  EXPECT_EQ(AnswerPasswordBox(std::nullopt, echo), u"");
  EXPECT_EQ(echo, QLineEdit::Password);
}

TEST(QtDialogs, ThePasswordBoxIsWideEnoughForItsTitleAndItsPrompt) {
  const QString caption = QStringLiteral("Entrez le mot de passe:");
  const QString prompt = QStringLiteral(
      "Entrez le mot de passe du fichier \nun nom de fichier assez long pour deborder.pdf");
  int width = 0;
  QFont font;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    width = box->width();
    font = box->font();
    box->reject();
  });
  CurrentDialogs().InputPassword(nullptr, caption, prompt);
  QFont bold = font;
  bold.setBold(true);
  const QFontMetrics title(bold);
  const QFontMetrics text(font);
  // The title beside the window manager's icon and buttons; the file name's line whole.
  EXPECT_GE(width, title.horizontalAdvance(caption) + 4 * title.height());
  EXPECT_GT(width, text.horizontalAdvance(prompt.section(u'\n', 1)));
  EXPECT_GE(PasswordBoxWidth(font, caption, QStringLiteral("x\n") + QString(200, u'W')),
            text.horizontalAdvance(QString(200, u'W')));
}

}  // namespace
}  // namespace rastrix::ui
