#pragma once

#include <QColor>
#include <QPixmap>

#include "controls/hv_ControlKit.h"

// The select-all box: a kit check box, 14 x 14, drawn from its two pictures when present and in
// the grid's own check-box look otherwise.
class TVSTSelectAllBox : public TKitCheckBox {
  Q_OBJECT
 public:
  explicit TVSTSelectAllBox(QWidget* parent = nullptr);
  void SetPictures(const QPixmap& unticked, const QPixmap& ticked);
  bool HasPictures() const { return !unticked_.isNull() && !ticked_.isNull(); }
  void SetBoxColor(QColor c);
  QColor BoxColor() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QPixmap unticked_, ticked_;
  QColor color_ = Qt::white;
};
