/*
 * Helpers between Qt strings and the engine: file-name cleanup and extension trimming, a wait that
 * keeps window events flowing, and conversion of passwords and paths into the engine's 8-bit
 * strings.
 */
#include "app/utilities.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <climits>

#include "engine/base/code_page.h"
#include "platform/ui/application.h"

namespace rastrix {

QString SanitizeFileName(const QString& name) {
  static const QString kForbidden = QStringLiteral("\"*/:<>?\\|");
  QString result = name;
  for (QChar& c : result) {
    if (kForbidden.contains(c)) c = u'_';
  }
  if (result.isEmpty()) return QStringLiteral("_");
  // fill keeps the length, so "." becomes "_" and ".." becomes "__".
  if (result == u"." || result == u"..") result.fill(u'_');
  return result;
}

void Delay(int milliseconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  ui::ProcessMessages();
  for (;;) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    if (elapsed > milliseconds) return;
    // The +1 lets the next check see elapsed above milliseconds: 10 asked with 4 gone waits 7; the
    // clamp keeps the value an int.
    const long long remaining = std::min<long long>(milliseconds - elapsed + 1, INT_MAX);
    ui::WaitForMessages(static_cast<int>(remaining));
  }
}

QString RemoveFileExt(const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  // A "/" after the last dot puts the dot in a folder name, so "a.b/c" stays whole.
  if (dot < 0 || name.indexOf(u'/', dot) >= 0) return name;
  return name.left(dot);
}

QString WithTrailingSlash(const QString& folder) {
  return folder.endsWith(u'/') ? folder : folder + u'/';
}

std::string PasswordBytes(const QString& password) {
  return vx::WideToCodePage(password.toStdU16String());
}

std::string EnginePath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace rastrix
