// The window of the fcitx5 backend tests: a plain field and two fields that take part in the
// input-method switch, with the switch over a given service and configuration file.
#pragma once

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "input/f_IMEAutoSet.h"

class TfrmFcitxProbe : public QWidget {
  Q_OBJECT
 public:
  TfrmFcitxProbe(hvime::IInputMethodService* service, const QString& configPath) {
    auto* l = new QVBoxLayout(this);
    edtPlain = new QLineEdit(this);
    l->addWidget(edtPlain);
    for (auto** e : {&edtA, &edtB}) {
      *e = new QLineEdit(this);
      (*e)->setProperty("ImeName", QString());
      l->addWidget(*e);
    }
    edtA->setObjectName("edtA");
    edtB->setObjectName("edtB");
    ime = new TIMEAutoSet(this);
    ime->SetInputMethodService(service);
    ime->SetConfigPath(configPath);
  }

  // Shows the window with the plain field focused and starts the switch; true once the fields
  // are hooked.
  [[nodiscard]] bool ShowHooked() {
    show();
    if (!QTest::qWaitForWindowActive(this)) return false;
    edtPlain->setFocus();
    ime->Start();
    return QTest::qWaitFor([&] { return ime->IsHooked(edtA) && ime->IsHooked(edtB); }, 15000);
  }

  QLineEdit* edtPlain;
  QLineEdit* edtA = nullptr;
  QLineEdit* edtB = nullptr;
  TIMEAutoSet* ime;
};
