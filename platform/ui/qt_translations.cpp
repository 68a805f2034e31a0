/*
 * Switches Qt's own widget texts to one language through a single translator kept in a static
 * slot; each call made with an application object first removes the one installed before, so a
 * failed load or "en" leaves Qt's built-in English.
 */
#include "platform/ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace rastrix::ui {
namespace {

std::unique_ptr<QTranslator>& Installed() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

}  // namespace

bool UseQtTranslations(const QString& language) {
  if (QCoreApplication::instance() == nullptr) return false;
  if (Installed()) {
    QCoreApplication::removeTranslator(Installed().get());
    Installed().reset();
  }
  if (language.isEmpty() || language == u"en") return false;
  auto translator = std::make_unique<QTranslator>();
  // qtbase holds the widgets' texts; Qt installs one file per module and language.
  if (!translator->load(QStringLiteral("qtbase_") + language,
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  QCoreApplication::installTranslator(translator.get());
  // Kept here because Qt does not take ownership of an installed translator.
  Installed() = std::move(translator);
  return true;
}

}  // namespace rastrix::ui
