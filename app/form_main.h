#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "app/conversion_driver.h"
#include "app/form_local.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vx {
class TvxCustomPDFDocument;
class TvxPDFDocument;
}  // namespace vx

namespace rastrix {

// The program's working window: the list of PDF files with their page ranges and passwords,
// the format, quality and output folder, and Convert Now.
class TFormMain : public TFormlocal {
 public:
  // List columns; the path and the password are kept in rows but never shown.
  enum Column { kColumnFile = 0, kColumnPagesRange = 1, kColumnPath = 2, kColumnPassword = 3 };
  static constexpr int kClientWidth = 729;
  static constexpr int kClientHeight = 433;

  explicit TFormMain(QWidget* parent = nullptr);
  ~TFormMain() override;

  void Localize() override;

  // The user's actions.
  void btn_AddFilesClick();
  void Btn_AddFolderClick();
  void Btn_RemoveSelectedClick();
  void Btn_RemoveAllClick();
  void BtnPagesValidateClick();
  void Btn_OutPathClick();
  void Btn_ConvertListClick();
  void ListView1SelectItem();

  // Adds a row for a file and probes it; false when the file's prompts were declined and the
  // row removed again. Raises what loading the file raises (the row stays, without range).
  bool ProbeFile(int index, const QString& path);
  // Appends a row without probing it.
  int AppendRow(const QString& path);

  // Rows.
  int RowCount() const;
  QString RowCaption(int row) const;
  QString RowPagesRange(int row) const;
  QString RowPath(int row) const;
  // The stored password: row data only, never a column's text.
  QString RowPassword(int row) const;
  void SetRowPassword(int row, const QString& password);
  void SetRowPagesRange(int row, const QString& range);
  void SelectRow(int row);

  // The conversion, run by the conversion driver (form_main_conversion.cpp).
  void StartConversion();
  void RunConversion();
  int ConvertIndex() const;
  vx::TvxPDFDocument& vxPDFDocument1() { return *document_; }

  // The last folder an add action used; where the file dialog starts.
  const QString& LastDir() const { return last_dir_; }

  // Controls, for the tests and the program's helpers.
  QTreeWidget& ListView1() { return *list_view_; }
  QToolButton& btn_AddFiles() { return *btn_add_files_; }
  QToolButton& Btn_AddFolder() { return *btn_add_folder_; }
  QToolButton& Btn_RemoveSelected() { return *btn_remove_selected_; }
  QToolButton& Btn_RemoveAll() { return *btn_remove_all_; }
  QToolButton& Btn_ConvertList() { return *btn_convert_list_; }
  QToolButton& BtnPagesValidate() { return *btn_pages_validate_; }
  QPushButton& Btn_OutPath() { return *btn_out_path_; }
  QGroupBox& GroupBoxConvertTo() { return *group_convert_to_; }
  QGroupBox& GroupBoxChangePageRange() { return *group_page_range_; }
  QGroupBox& RadioQuality() { return *radio_quality_; }
  QRadioButton& QualityItem(int index);
  int QualityIndex() const;
  QComboBox& cbFormat() { return *cb_format_; }
  QLabel& LabelConvertTo() { return *label_convert_to_; }
  QLabel& LabelPages() { return *label_pages_; }
  QLabel& LabelTo() { return *label_to_; }
  QLabel& LabelOutput() { return *label_output_; }
  QLineEdit& EditPgFrom() { return *edit_pg_from_; }
  QLineEdit& EditPgTo() { return *edit_pg_to_; }
  QLineEdit& Edit_OutPath() { return *edit_out_path_; }
  QMenu& PopupMenu1() { return *popup_menu_; }
  QAction& Menu_DeleteSelected() { return *menu_delete_selected_; }
  QAction& Menu_DeleteAll() { return *menu_delete_all_; }
  QAction& Menu_AddFiles() { return *menu_add_files_; }
  QAction& Menu_AddFolder() { return *menu_add_folder_; }

 protected:
  void FormShow() override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void BuildControls();
  void WMFirstShow();
  void AddFolderFiles(const QString& folder);
  void PromptPassword(std::string& password, bool& cont, int tries);
  void SelectedItemPassword(std::string& password, bool& cont, int tries);
  void ConvertedItemPassword(std::string& password, bool& cont, int tries);
  QTreeWidgetItem* SelectedItem() const;
  // Runs a user action, showing what it raises: Qt cannot carry an exception out of a slot.
  void Guarded(const std::function<void()>& action);

  // The conversion (form_main_conversion.cpp): the window's side of the driver's calls.
  class ConversionHost;
  void MakeConversionDriver();
  void DisableControls() { SetControlsEnabled(false); }
  void EnableControls() { SetControlsEnabled(true); }
  void SetControlsEnabled(bool enabled);
  void ShowInfoForm();
  void SetTitle(const QString& title);

  bool first_show_ = false;
  QString last_dir_;
  QString probe_path_;
  QString probe_password_;
  QString PasswordCaption, PasswordPrompt, MinAboveMax, CorrectPageRange, SelectListItem,
      SelectFolderCaption, OpenFolderQuestion, AddFilesFirst;

  std::unique_ptr<vx::TvxPDFDocument> document_;
  std::unique_ptr<TConversionHost> conversion_host_;
  std::unique_ptr<TConversionDriver> driver_;
  QTreeWidget* list_view_ = nullptr;
  QToolButton* btn_add_files_ = nullptr;
  QToolButton* btn_add_folder_ = nullptr;
  QToolButton* btn_remove_selected_ = nullptr;
  QToolButton* btn_remove_all_ = nullptr;
  QToolButton* btn_convert_list_ = nullptr;
  QToolButton* btn_pages_validate_ = nullptr;
  QPushButton* btn_out_path_ = nullptr;
  QGroupBox* group_convert_to_ = nullptr;
  QGroupBox* group_page_range_ = nullptr;
  QGroupBox* radio_quality_ = nullptr;
  QButtonGroup* quality_buttons_ = nullptr;
  QComboBox* cb_format_ = nullptr;
  QLabel* label_convert_to_ = nullptr;
  QLabel* label_pages_ = nullptr;
  QLabel* label_to_ = nullptr;
  QLabel* label_output_ = nullptr;
  QLineEdit* edit_pg_from_ = nullptr;
  QLineEdit* edit_pg_to_ = nullptr;
  QLineEdit* edit_out_path_ = nullptr;
  QMenu* popup_menu_ = nullptr;
  QAction* menu_delete_selected_ = nullptr;
  QAction* menu_delete_all_ = nullptr;
  QAction* menu_add_files_ = nullptr;
  QAction* menu_add_folder_ = nullptr;
};

}  // namespace rastrix
