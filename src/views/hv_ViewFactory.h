// Creators of the five embedded views, used by the module's menu-code dispatch. Each returns a
// new, hidden, top-level view; it raises EHvError when the view cannot be created.
#pragma once

class QWidget;

QWidget* CreateTfrmSFXYJSView();   // 15-01-00-00 tripartite-agreement payment
QWidget* CreateTfrmYHDCXJSView();  // 15-02-00-00 bank-side payment
QWidget* CreateTfrmJKJLCXView();   // 15-03-00-00 payment records
QWidget* CreateTfrmYLJSView();     // 15-04-00-00 card-network payment
QWidget* CreateTfrmSMJSView();     // 15-05-00-00 scan-code payment
