#pragma once

#include <QString>

namespace rastrix::ui {

// Makes Qt's own texts (the standard buttons, the file and folder dialogs) speak `language`
// (an ISO 639 code such as "fr"), from the translations installed with Qt. "en", an unknown
// language or a missing translation file leaves Qt's built-in English. Replaces the language
// set before; does nothing without an application object. True when a translation is in use.
bool UseQtTranslations(const QString& language);

}  // namespace rastrix::ui
