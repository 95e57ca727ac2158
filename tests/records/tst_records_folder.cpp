// Certificates of the payment-records view when the dated folder cannot be made in the chosen
// one: the user is told which folder, nothing is saved, and what stood there is left alone.
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "controls/hv_ControlKit.h"
#include "hostsim/HostSim.h"
#include "platform/win/hv_Win.h"
#include "tests/common/ModalDriver.h"
#include "tests/records/RecordsViewFixture.h"
#include "tests/common/ViewsFixture.h"
#include "views/f_FrmJKJLCXView.h"

using viewtest::ErrorLogs;
using viewtest::UiTexts;

class TestRecordsFolder : public QObject, recordstest::TRecordsViewFixture {
  Q_OBJECT

 private slots:
  void initTestCase() { hv::EnsureFonts(); }
  void init() {
    CreateHost();
    const QString person = sim->AddPerson(hostsim::PersonSpec{.name = QStringLiteral("张三"), .certNo = QStringLiteral("110101199001011234")});
    sim->AddPaymentRecord(hostsim::PaymentRecordSpec{.personKey = person, .periodFrom = QStringLiteral("2024-01-01"),
                                                     .periodTo = QStringLiteral("2024-03-31"), .zsje = 10, .zfje = 10,
                                                     .ticket = QStringLiteral("b3330001"), .state = 1, .payWay = 1,
                                                     .payDate = QStringLiteral("2024-04-02")});
    OpenView();
    view->btnQuery->click();
    QVERIFY(QTest::qWaitFor([&] { return sim->CountCalls(QStringLiteral("QueryPaymentRecords")) == 1 && !view->tmrLoadData->isActive(); }, 15000));
    QCoreApplication::processEvents();
    QCOMPARE(view->Grid()->MainList()->RootNodeCount(), 1);
  }
  void cleanup() { ReleaseAll(); }

  // The dated folder's name is taken by a regular file in the chosen folder (this holds also for
  // a user who may write everywhere, such as root), or the chosen folder may not be written (a
  // case only for a user the permission binds).
  void folderCannotBeMade_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("name taken by a file") << false;
    QTemporaryDir probe;
    QVERIFY(probe.isValid());
    QVERIFY(QFile::setPermissions(probe.path(), QFile::ReadOwner | QFile::ExeOwner));
    const bool bound = !QDir().mkdir(probe.filePath(QStringLiteral("x")));
    QVERIFY(QFile::setPermissions(probe.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    if (bound) QTest::newRow("read-only folder") << true;
  }
  void folderCannotBeMade() {
    QFETCH(bool, readOnly);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString chosen = dir.filePath(QStringLiteral("选择的文件夹"));
    QVERIFY(QDir().mkpath(chosen));
    // Both dates a click around midnight can give.
    const QDate today = QDate::currentDate();
    auto target = [&](QDate day) {
      return QDir(chosen).filePath(QStringLiteral("经营所得个人所得税完税证明_") + day.toString(QStringLiteral("yyyyMMdd")));
    };
    if (readOnly) {
      QVERIFY(QFile::setPermissions(chosen, QFile::ReadOwner | QFile::ExeOwner));
    } else {
      for (QDate day : {today, today.addDays(1)}) {
        QFile f(target(day));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write("kept"), qint64(4));
      }
    }
    view->Grid()->MainList()->SetSelected(0, true);
    sim->ClearUiRecords();
    sim->ClearDebugRecords();
    sim->QueueFolderAnswer(chosen);
    view->btnWSZMKJ->click();
    QCOMPARE(sim->CountCalls(QStringLiteral("IssueTaxCertificates")), 1);
    QCOMPARE(UiTexts(*sim, QStringLiteral("SelectFolder")), QStringList{QStringLiteral("选择导出完税证明的文件夹")});
    QCOMPARE(sim->CountCalls(QStringLiteral("SaveTaxCertificates")), 0);

    const QStringList shown = UiTexts(*sim, QStringLiteral("ShowMessage"));
    QCOMPARE(shown.size(), 1);
    const QString day = shown[0].contains(target(today)) ? target(today) : target(today.addDays(1));
    const QString folder = QDir::toNativeSeparators(day) + QLatin1Char('/');
    QCOMPARE(shown[0], QStringLiteral("无法创建文件夹“%1”，请检查权限。").arg(folder));
    QCOMPARE(ErrorLogs(*sim), QStringList{QStringLiteral("[TfrmJKJLCXView.btnWSZMKJClick]无法创建文件夹") + folder});
    hvtest::SaveGrab(window->window.get(), QStringLiteral("records_folder_not_made"));

    if (readOnly) {
      QVERIFY(QFile::setPermissions(chosen, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
      QCOMPARE(QDir(chosen).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
    } else {
      QFile f(day);
      QVERIFY(f.open(QIODevice::ReadOnly));
      QCOMPARE(f.readAll(), QByteArray("kept"));
    }
  }
};

QTEST_MAIN(TestRecordsFolder)
#include "tst_records_folder.moc"
