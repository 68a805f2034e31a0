/*
 * Assigns each file of a batch its output sub-folder and records every assignment in uses_, so a
 * repeated file gets its earlier folder and a clashing file gets a numbered one.
 */
#include "app/output_folders.h"

#include <QFileInfo>
#include <algorithm>

#include "app/utilities.h"

namespace rastrix {
namespace {

// For an existing file, the resolved path collapses links and ".." into one identity.
// canonicalFilePath is empty for a missing file, which falls back to the absolute path.
QString SourceIdentity(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

}  // namespace

bool TOutputFolders::FolderUsed(const QString& folder) const {
  return std::any_of(uses_.begin(), uses_.end(), [&](const Use& u) { return u.folder == folder; });
}

QString TOutputFolders::Assign(const QString& caption, const QString& source,
                               const QString& image_name) {
  const QString base = SanitizeFileName(RemoveFileExt(caption));
  const QString identity = SourceIdentity(source);
  for (const Use& u : uses_) {
    if (u.base == base && u.source == identity && u.image_name == image_name) return u.folder;
  }
  const bool clash = std::any_of(uses_.begin(), uses_.end(), [&](const Use& u) {
    return u.folder == base && u.image_name == image_name && u.source != identity;
  });
  QString folder = base;
  // The loop runs only when there is a clash. For example, if "x" belongs to another source with
  // the same image name and "x (2)" is already used, it tries 2, then 3, and returns "x (3)".
  for (int n = 2; clash && FolderUsed(folder); ++n) {
    folder = base + QStringLiteral(" (%1)").arg(n);
  }
  uses_.push_back({base, folder, identity, image_name});
  return folder;
}

}  // namespace rastrix
