// Drop-down of the search box: a text field in the box's place and the list of matches below.
// The entries and their matching are in SearchIndex (f_IntelligentSearchPopIndex.h); the list
// shows the matches through a model.
#pragma once

#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>
#include <vector>

#include "input/f_IntelligentSearchPopIndex.h"
#include "input/f_IntelligentSearchPopModel.h"
#include "input/hv_HintType.h"

#include "controls/hv_HintBubble.h"
class TIntelligentSearch;

class Tfrm_IntelligentSearchPop : public QWidget {
  Q_OBJECT
 public:
  explicit Tfrm_IntelligentSearchPop(TIntelligentSearch* owner);
  ~Tfrm_IntelligentSearchPop() override;

  QLineEdit* edit = nullptr;
  QListView* lstListView = nullptr;

  hv::SearchIndex& Index() { return index_; }
  hv::SearchMatchModel* Model() const { return model_; }
  // The number of matches of the last filtering; matching stops at ShowMaxCount.
  int MatchCount() const { return int(matches_.size()); }
  // The display text and entry object of a listed row.
  QString RowText(int row) const;
  void* RowEntry(int row) const;
  int SelectedRow() const;
  void SelectRow(int row);

  THintType HintType() const { return hintType_; }
  void SetHintType(THintType type);
  QString HintText() const { return hintText_; }
  void SetHintText(const QString& text);
  TFixHint FixHint() const { return fixHint_; }
  void SetFixHint(TFixHint fix);
  bool HasErrorMark() const { return hintType_ != htNull && !hintText_.isEmpty(); }
  THintBubble* Bubble() const { return bubble_; }

  // Opens over the box (placement in the work area) and fills the list from all entries.
  void Open(TIntelligentSearch* box);
  void CloseUp();
  // Closes without choosing and moves the focus to the field after (before) the box.
  void TabOut(bool backwards);
  // Runs the filter on the field's text and refills the list.
  void FilterAndFill();
  // Chooses the selected row; false when none is selected.
  bool ChooseSelected();
  // Copy-data message: data number 0 names a row by text, otherwise the row is number - 1.
  bool ChooseByCopyData(uintptr_t dataNumber, const QByteArray& data);
  // Placement of a drop-down of `size` over `boxRect` (screen) inside `workArea`.
  static QRect Place(const QRect& boxRect, const QSize& size, const QRect& workArea);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The box the pop-up is open for, else its owner.
  TIntelligentSearch* Box() const { return box_ ? box_ : owner_; }
  void LayoutChildren();
  void ShowHint();
  void HintChanged();
  void FreeHint();
  void FitWidth();
  int TextWidth(int entry);

  TIntelligentSearch* owner_;
  TIntelligentSearch* box_ = nullptr;
  hv::SearchIndex index_;
  hv::SearchMatchModel* model_ = nullptr;
  std::vector<int> matches_;
  std::vector<int> widths_;  // measured display widths per entry, -1 until measured
  QFont widthFont_;
  int widthGeneration_ = -1;
  bool keyNav_ = false;
  bool showAll_ = false;
  bool settingText_ = false;
  THintType hintType_ = htErr;
  QString hintText_;
  TFixHint fixHint_ = fhDefault;
  bool hintChanged_ = false;
  QPointer<THintBubble> bubble_;
};
