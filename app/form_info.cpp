/*
 * Builds the frameless information dialog shown before a conversion. It has a white boxed area at
 * the top, a gradient band below it, an information icon and a bold notice label. Localize sets
 * the label's text from LocaleStrings and then lets FitLabel size it. The first show by the
 * program starts timer1_, and its first timeout closes the dialog with Accepted, which ShowModal
 * returns.
 */
#include "app/form_info.h"

#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <algorithm>

#include "app/locale.h"
#include "platform/ui/display_text.h"
#include "platform/ui/screen.h"

namespace rastrix {
namespace {

// The client area is fixed; FitLabel derives the label's widest size from kClientWidth.
constexpr int kClientWidth = 563;
constexpr int kClientHeight = 140;

// Tahoma where it is installed, else the closest fonts a Linux desktop carries.
QFont TahomaFont(int pixel_size, bool bold) {
  QFont font;
  font.setFamilies(
      {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  font.setPixelSize(pixel_size);
  font.setBold(bold);
  return font;
}

// The band along the bottom of the window: a soft blue fading into the window's face colour.
QPixmap BandPicture(const QSize& size, const QColor& face) {
  QPixmap picture(size);
  // The fill is painted first; the gradient then covers the whole picture.
  picture.fill(face);
  QPainter painter(&picture);
  QLinearGradient gradient(0, 0, 0, size.height());
  gradient.setColorAt(0.0, QColor(0x3A, 0x6E, 0xA5));
  gradient.setColorAt(0.12, QColor(0x9D, 0xBC, 0xDD));
  gradient.setColorAt(0.5, face);
  painter.fillRect(picture.rect(), gradient);
  return picture;
}

}  // namespace

TFormTemp::TFormTemp(QWidget* parent) : TFormlocal(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("FormTemp"));
  setWindowTitle(QStringLiteral(" "));
  setFixedSize(kClientWidth, kClientHeight);
  const QColor face = palette().color(QPalette::Button);
  QPalette window_palette = palette();
  window_palette.setColor(QPalette::Window, face);
  setPalette(window_palette);
  setAutoFillBackground(true);
  setFont(TahomaFont(11, false));

  shape1_ = new QFrame(this);
  shape1_->setObjectName(QStringLiteral("Shape1"));
  // The white box spans y 0..95, and the band starts at 92, so the band covers the box's bottom
  // border.
  shape1_->setGeometry(0, 0, kClientWidth, 95);
  shape1_->setFrameStyle(QFrame::Box | QFrame::Plain);
  shape1_->setLineWidth(1);
  QPalette shape_palette = shape1_->palette();
  shape_palette.setColor(QPalette::Window, Qt::white);
  shape_palette.setColor(QPalette::WindowText, Qt::black);
  shape1_->setPalette(shape_palette);
  shape1_->setAutoFillBackground(true);

  s_image1_ = new QLabel(this);
  s_image1_->setObjectName(QStringLiteral("sImage1"));
  s_image1_->setGeometry(0, 92, kClientWidth, 97);
  s_image1_->setPixmap(BandPicture(s_image1_->size(), face));

  s_image2_ = new QLabel(this);
  s_image2_->setObjectName(QStringLiteral("sImage2"));
  s_image2_->setGeometry(240, 30, 57, 55);
  s_image2_->setAlignment(Qt::AlignCenter);
  s_image2_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));

  label_info_task_ = new QLabel(this);
  label_info_task_->setObjectName(QStringLiteral("LabelInfoTask"));
  label_info_task_->setGeometry(16, 8, 482, 16);
  label_info_task_->setFont(TahomaFont(13, true));

  // The interval is set before the show starts the timer; a repeating QTimer is used, so
  // Timer1Timer stops it.
  timer1_.setInterval(kCloseIntervalMs);
  timer1_.setTimerType(Qt::PreciseTimer);  // a coarse timer may close the window early
  connect(&timer1_, &QTimer::timeout, this, [this] { Timer1Timer(); });

  ui::CenterOnScreen(*this);
}

void TFormTemp::Localize() {
  TFormlocal::Localize();
  label_info_task_->setText(ui::DisplayText(LocaleStrings.MinimizeNotice));
  FitLabel();
}

// The label sizes itself to its text, as wide as the window allows; a text longer than that
// wraps rather than running off the window.
void TFormTemp::FitLabel() {
  constexpr int kDesignWidth = 482;
  // Example: the label sits at x 16, so max_width is 563 - 32 = 531. Because 482 is at most 531,
  // the clamp below has a valid range.
  const int max_width = kClientWidth - 2 * label_info_task_->x();
  const int wanted = label_info_task_->fontMetrics().horizontalAdvance(label_info_task_->text());
  label_info_task_->setWordWrap(wanted > max_width);
  // Example: a text 300 pixels wide gets the design width of 482, while one 600 pixels wide gets
  // 531, with wrapping on.
  const int width = std::clamp(wanted, kDesignWidth, max_width);
  const int height =
      std::max(label_info_task_->heightForWidth(width), label_info_task_->fontMetrics().height());
  label_info_task_->resize(width, height);
}

void TFormTemp::FormShow() {
  // Only the first show by the program starts the timer; later shows leave it alone.
  if (first_show_) timer1_.start();
  first_show_ = false;
}

void TFormTemp::Timer1Timer() {
  // The timer is stopped before done, so it cannot fire again while the dialog closes.
  timer1_.stop();
  done(QDialog::Accepted);
}

}  // namespace rastrix
