// The control kit's shared style: the module's fonts, colours, corner shapes and pictures, and the
// drawing helpers every kit control uses.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QRegion>
#include <QString>

class QKeyEvent;
class QPainter;
class QWidget;

namespace hv {
// "微软雅黑" is requested as "Microsoft YaHei", substituted by the installed CJK fonts; set up once.
void EnsureFonts();
// The module's font at a pixel height.
QFont YaHei(int pixelHeight, bool bold = false);

// Fonts and the kit's pictures (":/kit/..."); every control calls it, screens may call it early.
void EnsureKit();

// Rounded shapes are sized the way the platform's rounded-rectangle call takes them: a corner of
// size N is the quarter of an N x N ellipse, so its radius is N / 2 (Qt's calls take radii).
constexpr qreal CornerRadius(int corner) { return corner / 2.0; }
// The area of a rounded rectangle of that corner size, for clipping a window.
QRegion RoundedRegion(const QRectF& rect, int corner);

// The module's colours.
namespace color {
inline const QColor Text{0x33, 0x33, 0x33};         // field texts, dark grey
inline const QColor Label{0x66, 0x66, 0x66};        // search-panel labels
inline const QColor Primary{0x2B, 0x7C, 0xF6};      // primary button, focus border
inline const QColor PrimaryHover{0x55, 0x96, 0xF8};
inline const QColor PrimaryPressed{0x1F, 0x63, 0xD1};
inline const QColor Border{0xD9, 0xDC, 0xE3};       // unfocused edit border
inline const QColor Disabled{0xF0, 0xF2, 0xF5};     // disabled field background
inline const QColor Error{0xFC, 0x55, 0x41};        // error outline
inline const QColor Orange{0xFF, 0x6B, 0x08};       // highlighted tips
inline const QColor SearchPanel{0xF9, 0xFA, 0xFD};
}  // namespace color

// The kit's pictures by name (":/kit/<name>.png"); a null pixmap when there is no such picture.
// Above a device pixel ratio of 1 the @2x drawing (":/kit/<name>@2x.png", ratio 2, the same
// logical size) where there is one. Without a ratio: the application's, or the target widget's.
// Names: "check_off", "check_on", "check_partial", "check_disabled", "radio_off", "radio_on",
// "radio_disabled", "close", "close_hover", "max", "max_hover", "restore", "restore_hover",
// "title_bg", "confirm", "info", "warning", "dialog_icon".
QPixmap Picture(const QString& name);
QPixmap Picture(const QString& name, qreal dpr);
QPixmap Picture(const QString& name, const QWidget* target);

// Set-up of a kit control that draws text: the kit is ready and the control has the module's
// font at the pixel height.
void UseKitFont(QWidget* w, int pixelHeight = 14);

// A one-pixel outline as four filled strips: on a 150 % screen a 1-pixel pen's line on the last
// row or column falls between device pixels and one side is lost; a filled strip always covers one.
void FillOutline(QPainter& p, const QRect& r, const QColor& c);

// Return or Enter (the keypad's too) without other modifiers: the key that presses a focused
// button, as Space does.
bool IsPressKey(const QKeyEvent* e);
}  // namespace hv
