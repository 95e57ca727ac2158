// Control kit set-up shared by every screen.
#pragma once

#include <QFont>
#include <QString>

namespace hvkit {
// "微软雅黑" is requested as "Microsoft YaHei", substituted by the installed CJK fonts; set up once.
void EnsureFonts();
// The module's font at a pixel height.
QFont YaHei(int pixelHeight, bool bold = false);
}  // namespace hvkit
