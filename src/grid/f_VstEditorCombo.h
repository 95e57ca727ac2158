#pragma once

#include <QComboBox>
#include <QPainter>
#include <functional>

// The drop-down list editor (ekCombo): owner-drawn items 22 pixels high, drop-down as wide as
// its widest item. OnDrawItem, when set, draws an item itself (the painter is clipped to it).
class TVSTComboEditor : public QComboBox {
  Q_OBJECT
 public:
  explicit TVSTComboEditor(QWidget* parent = nullptr);
  using TDrawItemEvent = std::function<void(TVSTComboEditor* combo, QPainter& canvas, int index,
                                            const QRect& rect, bool selected)>;
  TDrawItemEvent OnDrawItem;
  void showPopup() override;

 protected:
  void paintEvent(QPaintEvent* e) override;
};
