/*
 * The program's main window holds a list of PDF files, each row carrying a page range and a stored
 * password, plus controls for format, quality, page range and output folder. Adding files probes
 * each one with a temporary document: PromptPassword asks for any password, and the row then gets
 * the range "1-N" and the typed password, while a file that fails to open leaves the list.
 * Selecting a row opens the file again to show its page count and fill the page edits; Validate
 * checks the edits against that count and writes the range. Every button, menu and selection
 * action runs through Guarded, which turns exceptions into error dialogs, and the list actions
 * return at once while IsConverting is set.
 */
#include "app/form_main.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/locale.h"
#include "app/utilities.h"
#include "engine/base/exceptions.h"
#include "engine/base/scope_exit.h"
#include "engine/component/pdf_document.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/display_text.h"
#include "platform/ui/screen.h"

namespace rastrix {

namespace {

constexpr int kIconSize = 24;
// The password is kept as item data under this role in the hidden column, never as the item's
// text.
constexpr int kPasswordRole = Qt::UserRole;

QFont SansSerifFont() {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("DejaVu Sans")});
  font.setPixelSize(11);
  return font;
}

QToolButton* MakeSpeedButton(QWidget* parent, const char* name, const QRect& place,
                             const QIcon& icon) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(place);
  // A null icon, as on the Validate button, gives a text-only button.
  button->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
  button->setIcon(icon);
  button->setIconSize(QSize(kIconSize, kIconSize));
  button->setAutoRaise(false);
  return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(left, top);
  return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QRect& place) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(place);
  return edit;
}

// Labels made by MakeLabel have only a position; adjustSize grows them to fit each new, possibly
// translated, text.
void SetLabelText(QLabel& label, const QString& text) {
  label.setText(ui::DisplayText(text));
  label.adjustSize();
}

// A file's name for messages: its last path component.
QString FileNameOf(const QString& path) {
  // Example: "/data/a.pdf" gives "a.pdf".
  return QFileInfo(path).fileName();
}

}  // namespace

TFormMain::TFormMain(QWidget* parent)
    : TFormlocal(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                             Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      document_(std::make_unique<vx::TvxPDFDocument>()) {
  setObjectName(QStringLiteral("FormMain"));
  setFixedSize(kClientWidth, kClientHeight);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);
  setFont(SansSerifFont());
  // The widgets are built before the conversion driver is made and before FormCreate, which writes
  // into the output edit.
  BuildControls();
  MakeConversionDriver();
  ui::CenterOnScreen(*this);
  FormCreate();
}

void TFormMain::BuildControls() {
  QStyle* s = style();
  list_view_ = new QTreeWidget(this);
  list_view_->setObjectName(QStringLiteral("ListView1"));
  list_view_->setGeometry(8, 8, 557, 175);
  list_view_->setColumnCount(4);
  list_view_->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Pages Range"),
                               QStringLiteral("Path"), QStringLiteral("Password")});
  list_view_->setRootIsDecorated(false);
  list_view_->setItemsExpandable(false);
  list_view_->setUniformRowHeights(true);
  list_view_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_view_->header()->setStretchLastSection(false);
  list_view_->header()->setSectionsMovable(false);
  // These widths only hold until the first show, when WMFirstShow recomputes them from the list's
  // width.
  list_view_->setColumnWidth(kColumnFile, 360);
  list_view_->setColumnWidth(kColumnPagesRange, 150);
  // Stored passwords are secrets: the column exists for the row's data, never for display.
  list_view_->setColumnHidden(kColumnPassword, true);
  list_view_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Selection changes also go through Guarded, so an exception raised while probing the selected
  // file becomes an error dialog.
  connect(list_view_, &QTreeWidget::itemSelectionChanged, this,
          [this] { Guarded([this] { ListView1SelectItem(); }); });

  btn_add_files_ = MakeSpeedButton(this, "btn_AddFiles", {571, 8, 150, 33},
                                   s->standardIcon(QStyle::SP_FileIcon));
  btn_add_folder_ = MakeSpeedButton(this, "Btn_AddFolder", {571, 47, 150, 34},
                                    s->standardIcon(QStyle::SP_DirIcon));
  btn_remove_selected_ = MakeSpeedButton(this, "Btn_RemoveSelected", {571, 116, 150, 29},
                                         s->standardIcon(QStyle::SP_DialogDiscardButton));
  btn_remove_all_ = MakeSpeedButton(this, "Btn_RemoveAll", {571, 151, 150, 34},
                                    s->standardIcon(QStyle::SP_TrashIcon));
  btn_convert_list_ = MakeSpeedButton(this, "Btn_ConvertList", {571, 385, 150, 41},
                                      s->standardIcon(QStyle::SP_MediaPlay));
  connect(btn_add_files_, &QToolButton::clicked, this,
          [this] { Guarded([this] { btn_AddFilesClick(); }); });
  connect(btn_add_folder_, &QToolButton::clicked, this,
          [this] { Guarded([this] { Btn_AddFolderClick(); }); });
  connect(btn_remove_selected_, &QToolButton::clicked, this,
          [this] { Guarded([this] { Btn_RemoveSelectedClick(); }); });
  connect(btn_remove_all_, &QToolButton::clicked, this,
          [this] { Guarded([this] { Btn_RemoveAllClick(); }); });
  connect(btn_convert_list_, &QToolButton::clicked, this,
          [this] { Guarded([this] { Btn_ConvertListClick(); }); });

  group_convert_to_ = new QGroupBox(QStringLiteral("Convert PDF to"), this);
  group_convert_to_->setObjectName(QStringLiteral("GroupBoxConvertTo"));
  group_convert_to_->setGeometry(8, 189, 557, 156);
  label_convert_to_ = MakeLabel(group_convert_to_, "LabelConvertTo", 16, 32);
  cb_format_ = new QComboBox(group_convert_to_);
  cb_format_->setObjectName(QStringLiteral("cbFormat"));
  cb_format_->setGeometry(80, 29, 89, 21);
  // The item index is the image output's format number; the names are not translated.
  cb_format_->addItems({QStringLiteral("BMP"), QStringLiteral("JPEG"), QStringLiteral("EMF"),
                        QStringLiteral("TIFF - Single Page"), QStringLiteral("TIFF - Multi Page")});
  // Item 0 is BMP, so format 0 is the default.
  cb_format_->setCurrentIndex(0);
  cb_format_->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);

  radio_quality_ = new QGroupBox(QStringLiteral("Quality"), group_convert_to_);
  radio_quality_->setObjectName(QStringLiteral("RadioQuality"));
  radio_quality_->setGeometry(16, 56, 153, 89);
  quality_buttons_ = new QButtonGroup(radio_quality_);
  // These texts, trailing spaces included, hold only until Localize replaces them.
  const char* quality_names[] = {"Low ", "Medium ", "High "};
  for (int i = 0; i < 3; ++i) {
    auto* item = new QRadioButton(QString::fromLatin1(quality_names[i]), radio_quality_);
    item->setGeometry(8, 18 + 22 * i, 137, 20);
    quality_buttons_->addButton(item, i);
  }
  // Medium is checked at start, which Resolution turns into 150 dots per inch.
  quality_buttons_->button(1)->setChecked(true);

  group_page_range_ = new QGroupBox(QStringLiteral("Change pages range  "), group_convert_to_);
  group_page_range_->setObjectName(QStringLiteral("GroupBoxChangePageRange"));
  group_page_range_->setGeometry(175, 56, 370, 89);
  label_pages_ = MakeLabel(group_page_range_, "LabelPages", 11, 40);
  SetLabelText(*label_pages_, QStringLiteral("Pages"));
  edit_pg_from_ = MakeEdit(group_page_range_, "EditPgFrom", {129, 37, 49, 21});
  label_to_ = MakeLabel(group_page_range_, "LabelTo", 184, 40);
  edit_pg_to_ = MakeEdit(group_page_range_, "EditPgTo", {199, 37, 59, 21});
  for (QLineEdit* edit : {edit_pg_from_, edit_pg_to_}) {
    // Four digits allow page numbers up to 9999 to be typed.
    edit->setMaxLength(4);
    // The window's eventFilter handles Enter and rejects non-digit characters in both edits.
    edit->installEventFilter(this);
  }
  btn_pages_validate_ =
      MakeSpeedButton(group_page_range_, "BtnPagesValidate", {264, 37, 87, 21}, QIcon());
  connect(btn_pages_validate_, &QToolButton::clicked, this,
          [this] { Guarded([this] { BtnPagesValidateClick(); }); });

  label_output_ = MakeLabel(this, "LabelOutput", 11, 352);
  edit_out_path_ = MakeEdit(this, "Edit_OutPath", {61, 351, 443, 21});
  btn_out_path_ = new QPushButton(QStringLiteral("..."), this);
  btn_out_path_->setObjectName(QStringLiteral("Btn_OutPath"));
  btn_out_path_->setGeometry(516, 349, 49, 22);
  // Enter in an edit must not press this button, as a dialog's default button would be.
  btn_out_path_->setAutoDefault(false);
  connect(btn_out_path_, &QPushButton::clicked, this,
          [this] { Guarded([this] { Btn_OutPathClick(); }); });

  popup_menu_ = new QMenu(list_view_);
  popup_menu_->setObjectName(QStringLiteral("PopupMenu1"));
  menu_delete_selected_ = popup_menu_->addAction(btn_remove_selected_->icon(), QString());
  menu_delete_all_ = popup_menu_->addAction(btn_remove_all_->icon(), QString());
  popup_menu_->addSeparator();
  menu_add_files_ = popup_menu_->addAction(btn_add_files_->icon(), QString());
  menu_add_folder_ = popup_menu_->addAction(btn_add_folder_->icon(), QString());
  // The menu items click the buttons themselves, so they share the buttons' IsConverting check and
  // Guarded wrapper.
  connect(menu_delete_selected_, &QAction::triggered, btn_remove_selected_, &QToolButton::click);
  connect(menu_delete_all_, &QAction::triggered, btn_remove_all_, &QToolButton::click);
  connect(menu_add_files_, &QAction::triggered, btn_add_files_, &QToolButton::click);
  connect(menu_add_folder_, &QAction::triggered, btn_add_folder_, &QToolButton::click);
  connect(list_view_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The request's point is in viewport coordinates, so it is mapped from the viewport and not
    // from the list.
    popup_menu_->popup(list_view_->viewport()->mapToGlobal(at));
  });
}

void TFormMain::FormCreate() {
  // The system's warning beep has no counterpart on a Linux desktop: nothing to switch off.
  first_show_ = true;
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // When no desktop folder is known, the program's own folder is used instead.
  if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath();
  folder = WithTrailingSlash(folder);
  last_dir_ = folder;
  edit_out_path_->setText(folder);
}

void TFormMain::FormShow() {
  // The language is picked once the window is on the screen, through the event queue.
  if (first_show_)
    QMetaObject::invokeMethod(
        this, [this] { WMFirstShow(); }, Qt::QueuedConnection);
}

void TFormMain::WMFirstShow() {
  // The check guards against a second queued call running the first-show work twice.
  if (!first_show_) return;
  first_show_ = false;
  SelectLocale(-1);
  const int width = list_view_->width();
  // Example: a list 557 wide gives lrint(445.6) = 446 for File and 557 - 446 - 7 = 104 for Pages
  // Range. Path is then zeroed and hidden, which leaves it for the row's data only.
  list_view_->setColumnWidth(kColumnFile, static_cast<int>(std::lrint(width * 0.8)));
  list_view_->setColumnWidth(kColumnPagesRange, width - list_view_->columnWidth(kColumnFile) - 7);
  list_view_->setColumnWidth(kColumnPath, 0);
  list_view_->setColumnHidden(kColumnPath, true);
  update();
}

void TFormMain::Localize() {
  TFormlocal::Localize();
  const Tlocalestrings& t = LocaleStrings;
  // The message texts are copied into fields that later dialogs read, so they follow a language
  // change.
  PasswordCaption = t.PasswordCaption;
  PasswordPrompt = t.PasswordPrompt;
  MinAboveMax = t.MinAboveMax;
  CorrectPageRange = t.CorrectPageRange;
  SelectListItem = t.SelectListItem;
  SelectFolderCaption = t.SelectFolderCaption;
  OpenFolderQuestion = t.OpenFolderQuestion;
  AddFilesFirst = t.AddFilesFirst;
  group_convert_to_->setTitle(t.ConvertPdfTo);
  SetLabelText(*label_convert_to_, t.ConvertTo);
  radio_quality_->setTitle(t.Quality);
  SetLabelText(*label_output_, t.Output);
  group_page_range_->setTitle(t.ChangePagesRange);
  SetLabelText(*label_to_, t.PageTo);
  btn_pages_validate_->setText(t.Validate);
  QTreeWidgetItem* header = list_view_->headerItem();
  header->setText(kColumnFile, t.ColumnFile);
  header->setText(kColumnPagesRange, t.ColumnPagesRange);
  header->setText(kColumnPath, t.ColumnPath);
  quality_buttons_->button(0)->setText(t.QualityLow);
  quality_buttons_->button(1)->setText(t.QualityMedium);
  quality_buttons_->button(2)->setText(t.QualityHigh);
  btn_convert_list_->setText(t.ConvertNow);
  btn_remove_all_->setText(t.RemoveAll);
  btn_remove_selected_->setText(t.RemoveSelected);
  btn_add_folder_->setText(t.AddFolder);
  btn_add_files_->setText(t.AddFiles);
  // The menu items take the buttons' texts, so they must be set after the buttons above.
  menu_delete_selected_->setText(btn_remove_selected_->text());
  menu_delete_all_->setText(btn_remove_all_->text());
  menu_add_files_->setText(btn_add_files_->text());
  menu_add_folder_->setText(btn_add_folder_->text());
  SetTitle(t.AppTitle);
}

void TFormMain::SetTitle(const QString& title) {
  ui::SetApplicationTitle(title);
  setWindowTitle(title);
}

QRadioButton& TFormMain::QualityItem(int index) {
  return *static_cast<QRadioButton*>(quality_buttons_->button(index));
}

int TFormMain::QualityIndex() const {
  // checkedId is -1 when no button is checked, which Resolution maps to Medium.
  return quality_buttons_->checkedId();
}

// bad_alloc is caught before std::exception because it derives from it; exceptions of other types
// are not caught here.
void TFormMain::Guarded(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::bad_alloc&) {
    ui::CurrentDialogs().ShowError(this, QStringLiteral("Out of memory"));
  } catch (const std::exception& e) {
    ui::CurrentDialogs().ShowError(this, QString::fromUtf8(e.what()));
  }
}

// ---- rows

int TFormMain::AppendRow(const QString& path) {
  // The item is appended at the end, so the returned index is the new last row.
  auto* item = new QTreeWidgetItem(list_view_);
  item->setText(kColumnFile, FileNameOf(path));
  item->setText(kColumnPath, path);
  return list_view_->indexOfTopLevelItem(item);
}

int TFormMain::RowCount() const {
  return list_view_->topLevelItemCount();
}

// The row accessors expect a row in 0..RowCount()-1.
QString TFormMain::RowCaption(int row) const {
  return list_view_->topLevelItem(row)->text(kColumnFile);
}

QString TFormMain::RowPagesRange(int row) const {
  return list_view_->topLevelItem(row)->text(kColumnPagesRange);
}

QString TFormMain::RowPath(int row) const {
  return list_view_->topLevelItem(row)->text(kColumnPath);
}

QString TFormMain::RowPassword(int row) const {
  return list_view_->topLevelItem(row)->data(kColumnPassword, kPasswordRole).toString();
}

void TFormMain::SetRowPassword(int row, const QString& password) {
  list_view_->topLevelItem(row)->setData(kColumnPassword, kPasswordRole, password);
}

void TFormMain::SetRowPagesRange(int row, const QString& range) {
  list_view_->topLevelItem(row)->setText(kColumnPagesRange, range);
}

void TFormMain::SelectRow(int row) {
  list_view_->setCurrentItem(list_view_->topLevelItem(row));
}

QTreeWidgetItem* TFormMain::SelectedItem() const {
  const QList<QTreeWidgetItem*> selected = list_view_->selectedItems();
  // The list allows only a single selection, so the front item is the only selected one.
  return selected.isEmpty() ? nullptr : selected.front();
}

// ---- adding files

bool TFormMain::ProbeFile(int index, const QString& path) {
  // Each probe uses its own document, which is destroyed when the function returns.
  vx::TvxPDFDocument probe;
  probe.OnPassword = [this](vx::TvxCustomPDFDocument*, std::string& password, bool& cont,
                            int tries) { PromptPassword(password, cont, tries); };
  // probe_path_ lets the password prompt name the file being opened.
  probe_path_ = path;
  // A password typed for one file must never be stored with the next one.
  probe_password_.clear();
  // The typed password is also cleared on any exit, including a throw out of LoadFromFile. A throw
  // leaves the appended row without a range, and it ends the caller's loop, so later files are not
  // added.
  const vx::TvxScopeExit forget([this] { probe_password_.clear(); });
  if (!probe.LoadFromFile(EnginePath(path), std::string())) {
    // A file that does not open is taken out of the list and deleted.
    delete list_view_->takeTopLevelItem(index);
    return false;
  }
  // Example: a 12-page file gets "1-12".
  SetRowPagesRange(index, QStringLiteral("1-%1").arg(probe.PageCount()));
  // This stores the last password typed, which is empty when no prompt was shown.
  SetRowPassword(index, probe_password_);
  return true;
}

void TFormMain::PromptPassword(std::string& password, bool& cont, int tries) {
  // Both are cleared first, so a cancelled or abandoned request leaves no stale password behind.
  password.clear();
  probe_password_.clear();
  // The third request gives up without asking: its answer would never be tried.
  if (tries >= 2) {
    cont = false;
    return;
  }
  const QString answer =
      ui::CurrentDialogs().InputPassword(this, ui::DisplayText(PasswordCaption),
                                         ui::DisplayText(PasswordPrompt + FileNameOf(probe_path_)));
  probe_password_ = answer;
  // The typed text is kept as given for the row, while the engine receives it converted by
  // PasswordBytes.
  password = PasswordBytes(answer);
}

void TFormMain::btn_AddFilesClick() {
  if (IsConverting) return;
  const QStringList files =
      ui::CurrentDialogs().OpenFiles(this, last_dir_, QStringLiteral("PDF (*.pdf *.PDF *.Pdf)"));
  if (files.isEmpty()) return;
  // The next file dialog opens in the folder of the first chosen file.
  last_dir_ = WithTrailingSlash(QFileInfo(files.front()).absolutePath());
  for (const QString& file : files) {
    // Only names whose last suffix is "pdf" in any case are added: "a.PDF" passes and "a.txt" does
    // not.
    if (QFileInfo(file).suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) != 0) continue;
    ProbeFile(AppendRow(file), file);
  }
}

void TFormMain::Btn_AddFolderClick() {
  if (IsConverting) return;
  const std::optional<QString> chosen =
      ui::CurrentDialogs().SelectFolder(this, ui::DisplayText(SelectFolderCaption));
  if (!chosen) return;
  const QString folder = WithTrailingSlash(*chosen);
  last_dir_ = folder;
  AddFolderFiles(folder);
}

// Regular files whose names end in ".pdf" in any case, hidden ones included, in name order. The
// folder's path is kept as given: on Linux case matters in every part of it.
void TFormMain::AddFolderFiles(const QString& folder) {
  QFileInfoList entries = QDir(folder).entryInfoList(
      QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
  // The sort compares names by QString order, so names are ordered by code unit and "B.pdf" comes
  // before "a.pdf".
  std::sort(entries.begin(), entries.end(),
            [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
  for (const QFileInfo& entry : entries) {
    if (!entry.fileName().endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) continue;
    std::error_code error;
    // is_regular_file follows symbolic links, so a link to a regular PDF file is added.
    if (!std::filesystem::is_regular_file(EnginePath(entry.absoluteFilePath()), error)) continue;
    // The path is built from the folder as given, not from the entry's absolute path.
    const QString path = folder + entry.fileName();
    ProbeFile(AppendRow(path), path);
  }
}

void TFormMain::Btn_RemoveSelectedClick() {
  if (IsConverting) return;
  if (QTreeWidgetItem* item = SelectedItem()) delete item;
}

void TFormMain::Btn_RemoveAllClick() {
  if (IsConverting) return;
  list_view_->clear();
}

// ---- selection and page ranges

void TFormMain::SelectedItemPassword(std::string& password, bool& cont, int tries) {
  // Tries 0 and 1 ask again; at tries 2, cont is cleared, but the stored password is still
  // supplied for the last attempt.
  if (tries == 2) cont = false;
  QTreeWidgetItem* item = SelectedItem();
  password =
      item ? PasswordBytes(item->data(kColumnPassword, kPasswordRole).toString()) : std::string();
}

void TFormMain::ListView1SelectItem() {
  if (IsConverting) return;
  QTreeWidgetItem* item = SelectedItem();
  if (item == nullptr) return;
  try {
    vx::TvxPDFDocument probe;
    probe.OnPassword = [this](vx::TvxCustomPDFDocument*, std::string& password, bool& cont,
                              int tries) { SelectedItemPassword(password, cont, tries); };
    // The page count is shown only when the file loads; otherwise the label keeps its previous
    // text.
    if (probe.LoadFromFile(EnginePath(item->text(kColumnPath)), std::string())) {
      SetLabelText(*label_pages_, QStringLiteral("Pages (1-%1)").arg(probe.PageCount()));
    }
  } catch (const std::exception&) {
    // A throw resets the label, but the edits are still filled below.
    SetLabelText(*label_pages_, QStringLiteral("Pages "));
  }
  // A row whose probe failed has no range: its edits are emptied.
  const QStringList parts = item->text(kColumnPagesRange).split(u'-');
  const bool has_range = parts.size() >= 2;
  edit_pg_from_->setText(has_range ? parts[0].trimmed() : QString());
  edit_pg_to_->setText(has_range ? parts[1].trimmed() : QString());
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == edit_pg_from_ || watched == edit_pg_to_) && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      Guarded([this] { BtnPagesValidateClick(); });
      // The key is consumed after Validate runs, so the edit does not also act on it.
      return true;
    }
    const QString text = key->text();
    // Keys without a character (arrows, Delete, Home) edit as usual; of the characters only
    // digits and Backspace pass.
    if (text.isEmpty() || key->key() == Qt::Key_Backspace) return false;
    // Only the ASCII digits 0 to 9 count as digits here.
    if (text.size() == 1 && text[0] >= u'0' && text[0] <= u'9') return false;
    // Any other character is swallowed by the filter.
    return true;
  }
  return TFormlocal::eventFilter(watched, event);
}

void TFormMain::BtnPagesValidateClick() {
  if (IsConverting) return;
  QTreeWidgetItem* item = SelectedItem();
  if (item == nullptr) {
    ui::CurrentDialogs().Information(this, ui::DisplayText(SelectListItem));
    return;
  }
  // An empty edit ends the action silently.
  if (edit_pg_from_->text().isEmpty() || edit_pg_to_->text().isEmpty()) return;
  try {
    bool from_ok = false;
    bool to_ok = false;
    const int from = edit_pg_from_->text().toInt(&from_ok);
    const int to = edit_pg_to_->text().toInt(&to_ok);
    if (!from_ok || !to_ok) return;
    vx::TvxPDFDocument probe;
    probe.OnPassword = [this](vx::TvxCustomPDFDocument*, std::string& password, bool& cont,
                              int tries) { SelectedItemPassword(password, cont, tries); };
    // A file that fails to load leaves the range as it was, with no message.
    if (!probe.LoadFromFile(EnginePath(item->text(kColumnPath)), std::string())) return;
    const int count = probe.PageCount();
    // Example: with 10 pages, from 0 shows CorrectPageRange followed by "10", 8 to 3 shows
    // MinAboveMax, and 3 to 7 writes "3-7".
    if (from < 1 || from > count || to < 1 || to > count) {
      ui::CurrentDialogs().Information(this,
                                       ui::DisplayText(CorrectPageRange + QString::number(count)));
    } else if (to < from) {
      ui::CurrentDialogs().Information(this, ui::DisplayText(MinAboveMax));
    } else {
      item->setText(kColumnPagesRange, QStringLiteral("%1-%2").arg(from).arg(to));
    }
  } catch (const std::exception&) {
    // A file that no longer opens: nothing to validate against.
  }
}

void TFormMain::Btn_OutPathClick() {
  const std::optional<QString> chosen =
      ui::CurrentDialogs().SelectFolder(this, ui::DisplayText(SelectFolderCaption));
  // Cancelling the folder dialog keeps the current output path.
  if (chosen) edit_out_path_->setText(WithTrailingSlash(*chosen));
}

// ---- closing

void TFormMain::closeEvent(QCloseEvent* event) {
  if (IsConverting) {
    // Closing is refused while a conversion runs, and the window stays open.
    event->ignore();
    return;
  }
  event->accept();
}

void TFormMain::keyPressEvent(QKeyEvent* event) {
  // Escape closes a dialog; this window is the program and stays.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  TFormlocal::keyPressEvent(event);
}

}  // namespace rastrix
