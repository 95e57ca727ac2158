// Interactive mode of the UI service: real dialogs with the module's captions, 1-based button
// numbers, check box, confirmation, folder chooser and file viewer. Pictures are saved to look at.
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/common/ModalDriver.h"
#include "hostsim/HostSim.h"
#include "tests/hostsim/HostSimTestUtil.h"

using namespace hostsim;

namespace {
using hstest::Q;
using hstest::Ui;
using hstest::W;

// Collects captions in child order, so a comparison with the result checks the order of the
// buttons too. A QCheckBox is also a QAbstractButton and has to be filtered out; hidden buttons
// are skipped.
QStringList ButtonTexts(QWidget* w) {
  QStringList t;
  for (auto* b : w->findChildren<QAbstractButton*>())
    if (b->isVisible() && !qobject_cast<QCheckBox*>(b)) t << b->text();
  return t;
}
}  // namespace

// Each test arms hvtest::WhenModal before the call that opens a dialog, because that call does not
// return until the dialog is answered. The handler reads what it needs while the widgets exist,
// then closes the dialog.
class TestHostSimInteractive : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the tests; the font family is chosen for the Chinese captions that end up in
  // the saved pictures.
  void initTestCase() {
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(14);
    QApplication::setFont(f);
  }

  void messageBoxCarriesTheCaptionsAndNumbersThem_data() {
    QTest::addColumn<QString>("captions");
    QTest::addColumn<QString>("click");
    QTest::addColumn<int>("answer");
    // The answer is the caption's position counted from 1: in "保存;确定" the clicked 确定 is second, so
    // 2 is expected, while in the next row the same caption comes first and gives 1.
    QTest::newRow("save-ok second") << QStringLiteral("保存;确定") << QStringLiteral("确定") << 2;
    QTest::newRow("ok-cancel first") << QStringLiteral("确定;取消") << QStringLiteral("确定") << 1;
    QTest::newRow("ok-cancel second") << QStringLiteral("确定;取消") << QStringLiteral("取消") << 2;
  }
  void messageBoxCarriesTheCaptionsAndNumbersThem() {
    QFETCH(QString, captions);
    QFETCH(QString, click);
    QFETCH(int, answer);
    auto sim = HostSim::Create();
    sim->SetInteractive(true);
    QStringList seen;
    QString title;
    hvtest::WhenModal([&](QWidget* w) {
      seen = ButtonTexts(w);
      title = w->windowTitle();
      hvtest::SaveGrab(w, QStringLiteral("hostsim_messagebox_%1").arg(answer));
      hvtest::ClickButton(w, click);
    });
    QCOMPARE(Ui(*sim)->MessageBox(W(QStringLiteral("查询缴款信息失败。\n\r网络中断")), W(captions), u"提示信息"), answer);
    QCOMPARE(seen, captions.split(';'));
    QCOMPARE(title, QStringLiteral("提示信息"));
    // The UI record stores the answer as text, in interactive mode too.
    QCOMPARE(sim->UiRecords().back().answer, QString::number(answer));
  }

  void confirmCheckAndMessages() {
    auto sim = HostSim::Create();
    sim->SetInteractive(true);
    auto ui = Ui(*sim);
    // The handler is armed again for each question: 否 has to come back as false, 是 as true.
    hvtest::WhenModal([](QWidget* w) { hvtest::ClickButton(w, QStringLiteral("否")); });
    QVERIFY(!ui->AskConfirm(u"确认需要对选中的记录开具完税证明吗？"));
    hvtest::WhenModal([](QWidget* w) { hvtest::ClickButton(w, QStringLiteral("是")); });
    QVERIFY(ui->AskConfirm(u"是否需要将生成的二维码图片导出到本地?"));

    QString checkText;
    hvtest::WhenModal([&](QWidget* w) {
      auto* cb = w->findChild<QCheckBox*>();
      QVERIFY(cb);
      checkText = cb->text();
      cb->setChecked(true);
      hvtest::SaveGrab(w, "hostsim_message_with_check");
      hvtest::ClickButton(w, QStringLiteral("确定"));
    });
    // Starts as false and is passed to the call, which writes the box's final state back; true
    // here can come only from the tick set in the handler.
    bool ticked = false;
    ui->ShowMessageWithCheck(u"点击确定按钮后，如果您未完成税款缴纳，可通过支付订单管理作废订单。", ticked, u"本月不再提示");
    QVERIFY(ticked);
    QCOMPARE(checkText, QStringLiteral("本月不再提示"));

    QString shown;
    hvtest::WhenModal([&](QWidget* w) {
      auto* mb = qobject_cast<QMessageBox*>(w);
      // A dialog that is no QMessageBox leaves the text empty, so the comparison below fails
      // instead of a null pointer being read.
      shown = mb ? mb->text() : QString();
      hvtest::ClickButton(w, QStringLiteral("确定"));
    });
    ui->ShowMessage(u"二维码图片文件导出成功！");
    QCOMPARE(shown, QStringLiteral("二维码图片文件导出成功！"));
  }

  void folderChooserReturnsTheChosenFolder() {
    QTemporaryDir dir;
    auto sim = HostSim::Create();
    sim->SetInteractive(true);
    hvtest::WhenModal([&](QWidget* w) {
      auto* fd = qobject_cast<QFileDialog*>(w);
      QVERIFY(fd);
      QCOMPARE(fd->windowTitle(), QStringLiteral("选择导出完税证明的文件夹"));
      QVERIFY(hvtest::SetFileDialogPath(fd, dir.path()));
      // accept() is protected in QFileDialog, so it is invoked by name through the meta-object
      // system.
      QMetaObject::invokeMethod(fd, "accept");
    });
    HvWStr folder;
    QVERIFY(Ui(*sim)->SelectFolder(folder, u"选择导出完税证明的文件夹"));
    // Both sides are made canonical, because a temporary directory may be reached through a
    // symbolic link and the spellings could then differ.
    QCOMPARE(QDir(Q(folder)).canonicalPath(), QDir(dir.path()).canonicalPath());
    // Dismissing the chooser has to give false.
    hvtest::WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    QVERIFY(!Ui(*sim)->SelectFolder(folder, u"again"));
  }

  void fileViewerShowsNameLocationAndOpen() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("导出结果.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    auto sim = HostSim::Create();
    sim->SetInteractive(true);
    QStringList labels, buttons;
    QString title;
    hvtest::WhenModal([&](QWidget* w) {
      // Labels are copied as text now, since the test looks at them after ShowFile has returned.
      for (auto* l : w->findChildren<QLabel*>()) labels << l->text();
      buttons = ButtonTexts(w);
      title = w->windowTitle();
      hvtest::SaveGrab(w, "hostsim_file_viewer");
      hvtest::ClickButton(w, QStringLiteral("关闭"));
    });
    Ui(*sim)->GetFileViewer()->ShowFile(W(path), u"关闭", u"导出结果");
    QCOMPARE(title, QStringLiteral("导出结果"));
    QVERIFY(labels.contains(QStringLiteral("文件：导出结果.txt")));
    // Joining the labels lets the folder be found inside a longer label text, in the platform's
    // own separators.
    QVERIFY(labels.join("|").contains(QDir::toNativeSeparators(dir.path())));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(buttons, (QStringList{QStringLiteral("打开"), QStringLiteral("关闭")}));
  }
};

QTEST_MAIN(TestHostSimInteractive)
#include "tst_hostsim_interactive.moc"
