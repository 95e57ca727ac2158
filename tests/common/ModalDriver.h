// Drives modal dialogs from tests: schedules an action on the next modal widget that appears.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace hvtest {

// Runs fn(modalWidget) as soon as a modal widget is active (polled every 10 ms, up to timeoutMs).
// Call before the code that opens the dialog.
void WhenModal(std::function<void(QWidget*)> fn, int timeoutMs = 5000);

// Finds a child button by its text and clicks it; false when there is none.
bool ClickButton(QWidget* root, const QString& text);

// The folder where tests save pictures for a person to look at (HV_TEST_OUTPUT or /tmp).
QString OutputDir(const QString& sub = QString());
// Saves widget->grab() as PNG under OutputDir(); returns the path.
QString SaveGrab(QWidget* widget, const QString& name);

}  // namespace hvtest
