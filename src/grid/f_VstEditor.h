// Typed cell editor link: an owner returns one from the grid's OnCreateEditor callback when a
// column is really edited. The link creates a control over the cell, writes the control's text
// into the cell when editing ends and then calls the owner, which stores the value in its record.
//
//   auto link = std::make_shared<TPropertyEditLink>(ekCombo);
//   link->SetOnInitCombo([this](QWidget* editor, hvvl::TVirtualList* list, int column, int row) {
//     auto* combo = static_cast<TVSTComboEditor*>(editor); ... });
//   link->SetOnAfterEndEdit(...);
//   editor = link;
#pragma once

#include <QComboBox>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "grid/f_VstEditorCombo.h"
#include "platform/vlist/hv_VirtualList.h"

class TCustomMonthPicker;

// Editor kinds.
constexpr uint8_t ekText = 0;
constexpr uint8_t ekRestricted2 = 1;
constexpr uint8_t ekRestricted6 = 2;
constexpr uint8_t ekDate = 3;
constexpr uint8_t ekCombo = 4;
constexpr uint8_t ekNone = 5;
constexpr uint8_t ekWideText = 6;
constexpr uint8_t ekSearch = 7;
constexpr uint8_t ekDay = 8;
constexpr uint8_t ekMonthStart = 9;
constexpr uint8_t ekMonthEnd = 10;

// Callback (editor control, list, column, row).
using TVSTEditEvent = std::function<void(QWidget* editor, hvvl::TVirtualList* list, int column, int row)>;

class TPropertyEditLink : public hvvl::IVTEditLink {
 public:
  explicit TPropertyEditLink(uint8_t editKind);
  ~TPropertyEditLink() override;

  TVSTEditEvent OnAfterEndEdit;
  TVSTEditEvent OnEndEdit;
  TVSTEditEvent OnPrepareEdit;
  const uint8_t EditKind;
  TVSTEditEvent OnInitCombo;
  TVSTEditEvent OnInitSearch;
  // Handed to a month-picker editor as its OnSelectDate (kept as a type-erased function so this
  // header does not need the picker's).
  std::function<void(TCustomMonthPicker* sender, const QDate& date, bool& canSelect)> OnSelectDate;

  void SetOnAfterEndEdit(TVSTEditEvent ev) { OnAfterEndEdit = std::move(ev); }
  void SetOnInitCombo(TVSTEditEvent ev) { OnInitCombo = std::move(ev); }

  QWidget* Editor() const { return editor_; }
  hvvl::TVirtualList* Tree() const { return tree_; }
  int Node() const { return row_; }
  int Column() const { return column_; }

  bool PrepareEdit(hvvl::TVirtualList* tree, int row, int column) override;
  bool BeginEdit() override;
  bool CancelEdit() override;
  bool EndEdit() override;
  QRect GetBounds() override;
  void SetBounds(QRect r) override;
  void ProcessMessage(QEvent* message) override;

  // Key handling of the text kinds; true when the key was consumed.
  virtual bool EditKeyDown(QKeyEvent* e);

 private:
  class KeyFilter;
  void FreeEditor();
  QString EditorText() const;
  QPointer<QWidget> editor_;
  QPointer<hvvl::TVirtualList> tree_;
  int row_ = -1;
  int column_ = -1;
  KeyFilter* filter_ = nullptr;
};
