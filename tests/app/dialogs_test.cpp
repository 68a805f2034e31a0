// Qt's own dialogs behind the program's dialog interface.
#include "platform/ui/dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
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

}  // namespace
}  // namespace rastrix::ui
