// The Python interpreter the tests read files back with (python3-xlrd for the workbooks).
#pragma once

#include <QFile>
#include <QString>

namespace hvtest {

inline QString Python() { return QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3"); }

}  // namespace hvtest
