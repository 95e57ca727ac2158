// Owner callbacks of a grid viewer. Each is a std::function: an empty one means "not set".
#pragma once

#include <QString>
#include <QVariant>
#include <functional>

#include "host/hv_Base.h"
#include "platform/vlist/hv_VirtualList.h"

class QPainter;
class TVSTGridViewer;
class TVSTColumn;
class TVSTFooterColumn;

using hvvl::TVSTTextType;

class TVSTEvents {
 public:
  explicit TVSTEvents(TVSTGridViewer* grid) : grid_(grid) {}
  // item, column index, out editor
  using TCreateEditorEvent = std::function<void(IInterface* item, int column, hvvl::IVTEditLinkPtr& editor)>;
  TCreateEditorEvent OnCreateEditor;
  std::function<void(IInterface* item)> OnRowChange;
  std::function<void(IInterface* item, int level)> OnEditDblClick;
  // first, second, key (field name trimmed, upper-cased), in/out result
  std::function<void(const QVariant& v1, const QVariant& v2, const QString& key, int& result)> OnCompareValues;
  std::function<void(TVSTFooterColumn* column, QVariant& value, bool& handled)> OnSummary;
  std::function<void(IInterface* item, int level)> OnItemClick;
  std::function<void(TVSTColumn* column, bool ascending)> OnSortColumn;
  // Replaces the style's text fonts and colours, main and footer.
  std::function<void(hvvl::TVirtualList* list, QPainter& canvas, int row, int column, TVSTTextType)> OnPaintText;

  // Stores the callback and (re)attaches the grid's create-editor handler to the main list.
  void SetOnCreateEditor(TCreateEditorEvent ev);

 private:
  TVSTGridViewer* grid_;
};
