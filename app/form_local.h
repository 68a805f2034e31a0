#pragma once

#include <QDialog>

namespace rastrix {

// The base of every window of the program. It takes the current language's texts the first
// time it is shown, and again after a language change (at once when visible, else at its next
// show). Windows derive from it and override Localize: call the base first, then set the texts
// from LocaleStrings.
class TFormlocal : public QDialog {
 public:
  explicit TFormlocal(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

  bool Localized() const { return localized_; }
  virtual void Localize();
  void Relocalize();

 protected:
  // The window's own work each time it is shown by the program, after its texts are set.
  virtual void FormShow() {}

  void showEvent(QShowEvent* event) override;

 private:
  bool localized_ = false;
};

}  // namespace rastrix
