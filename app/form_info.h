#pragma once

#include <QTimer>

#include "app/form_local.h"

class QFrame;
class QLabel;

namespace rastrix {

// The information window shown before a conversion: it tells the user that the program goes
// to the taskbar, and closes itself (modal result "accepted") after five seconds.
class TFormTemp : public TFormlocal {
 public:
  static constexpr int kCloseIntervalMs = 5000;

  explicit TFormTemp(QWidget* parent = nullptr);

  void Localize() override;

  // Shows the window modally until it closes itself; returns its modal result.
  int ShowModal() { return exec(); }

  QLabel& LabelInfoTask() { return *label_info_task_; }
  QTimer& Timer1() { return timer1_; }

 protected:
  void FormShow() override;

 private:
  void Timer1Timer();
  void FitLabel();

  QFrame* shape1_ = nullptr;
  QLabel* s_image1_ = nullptr;
  QLabel* s_image2_ = nullptr;
  QLabel* label_info_task_ = nullptr;
  QTimer timer1_;
  bool first_show_ = true;
};

}  // namespace rastrix
