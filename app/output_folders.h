#pragma once

#include <QString>
#include <vector>

namespace rastrix {

// The sub-folders of one conversion batch. Each file is written into the sub-folder named after
// it (SanitizeFileName(RemoveFileExt(file name))). Two different files whose sub-folder and image
// names coincide (a/x.pdf and b/x.pdf, or x.pdf and x.PDF) would overwrite each other's pages: the
// later one gets "x (2)", "x (3)", ..., the first such name no file of the batch used. The same
// file listed again keeps the folder it got first.
class TOutputFolders {
 public:
  // `caption` is the file's name as listed, `source` its full path (compared after resolving
  // links), `image_name` the name its first image gets.
  QString Assign(const QString& caption, const QString& source, const QString& image_name);

 private:
  struct Use {
    QString base;
    QString folder;
    QString source;
    QString image_name;
  };
  bool FolderUsed(const QString& folder) const;
  std::vector<Use> uses_;
};

}  // namespace rastrix
