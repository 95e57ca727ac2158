// The grid viewer's read-only cell viewer: a read-only line edit over the cell, so that a user
// can select and copy a cell's text; it never changes data.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <functional>

#include "host/hv_Base.h"
#include "platform/vlist/hv_VirtualList.h"

// The namespace stands for the unit: f_VstEditor has a typed editor of the same name.
namespace f_VstGridView {

class TPropertyEditLink : public hvvl::IVTEditLink {
 public:
  explicit TPropertyEditLink(std::function<void(IInterface*, int)> onEditDblClick = {});
  ~TPropertyEditLink() override;
  bool PrepareEdit(hvvl::TVirtualList* tree, int row, int column) override;
  bool BeginEdit() override;
  bool CancelEdit() override;
  bool EndEdit() override;
  QRect GetBounds() override;
  void SetBounds(QRect r) override;
  void ProcessMessage(QEvent* message) override;
  QLineEdit* Editor() const { return edit_; }

 private:
  class KeyFilter;
  QPointer<hvvl::TVirtualList> tree_;
  int row_ = -1;
  int column_ = -1;
  QPointer<QLineEdit> edit_;
  std::function<void(IInterface*, int)> onEditDblClick_;
  KeyFilter* filter_ = nullptr;
};

}  // namespace f_VstGridView
