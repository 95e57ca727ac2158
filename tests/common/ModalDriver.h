// Drives modal dialogs from tests: schedules an action on the next modal widget that appears.
#pragma once

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>

class QFileDialog;

namespace hvtest {

// Runs fn(modalWidget) as soon as a modal widget is active (polled every 10 ms, up to timeoutMs).
// Call before the code that opens the dialog.
void WhenModal(std::function<void(QWidget*)> fn, int timeoutMs = 5000);

// Puts a full path into a file dialog's file-name field, whatever has the focus
// (QFileDialog::selectFile leaves a focused field as it is); its folder, when it exists, becomes
// the dialog's directory. The list's selection is cleared so that the field is what the dialog
// answers. False when the dialog has no file-name field (a native dialog) or answers another path.
bool SetFileDialogPath(QFileDialog* dialog, const QString& path);

// Finds a child button by its text and clicks it; false when there is none.
bool ClickButton(QWidget* root, const QString& text);

// The folder where tests save pictures for a person to look at (HV_TEST_OUTPUT or /tmp).
QString OutputDir(const QString& sub = QString());
// Saves widget->grab() as PNG under OutputDir(); returns the path.
QString SaveGrab(QWidget* widget, const QString& name);

// The name the module gives a folder dated by its own today ("stem" + yyyyMMdd) for an action that
// ran between `before` and now: the machine's clock may have passed midnight in between, so the
// day that names an existing entry of dir is taken, else the later one.
QString ModuleDatedName(const QString& dir, const QString& stem, const QDate& before);

}  // namespace hvtest
