// A stand-in for the fcitx5 controller on a private bus: one group ("Default") of three engines,
// of which "keyboard-us" is a keyboard layout. Prints "ready" once it owns its name.
// Usage: ime_fake_fcitx5 BUS_ADDRESS
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QObject>
#include <QStringList>
#include <cstdio>

struct GroupItem {
  QString name;
  QString layout;
};
Q_DECLARE_METATYPE(GroupItem)

struct EngineInfo {
  QString unique, name, nativeName, icon, label, language;
  bool configurable = false;
};
Q_DECLARE_METATYPE(EngineInfo)

QDBusArgument& operator<<(QDBusArgument& a, const GroupItem& i) {
  a.beginStructure();
  a << i.name << i.layout;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, GroupItem& i) {
  a.beginStructure();
  a >> i.name >> i.layout;
  a.endStructure();
  return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const EngineInfo& e) {
  a.beginStructure();
  a << e.unique << e.name << e.nativeName << e.icon << e.label << e.language << e.configurable;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, EngineInfo& e) {
  a.beginStructure();
  a >> e.unique >> e.name >> e.nativeName >> e.icon >> e.label >> e.language >> e.configurable;
  a.endStructure();
  return a;
}

class Controller : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.fcitx.Fcitx.Controller1")
 public:
  QStringList engines{"keyboard-us", "pinyin", "wubi"};
  QString current = "keyboard-us";

 public slots:
  QString CurrentInputMethod() { return current; }
  void SetCurrentIM(const QString& name) {
    if (engines.contains(name)) current = name;
  }
  QString CurrentInputMethodGroup() { return QStringLiteral("Default"); }
  QString InputMethodGroupInfo(const QString& group, QList<GroupItem>& items) {
    items.clear();
    if (group != QLatin1String("Default")) return {};
    for (const auto& e : engines) items.append({e, QString()});
    return QStringLiteral("us");
  }
  QList<EngineInfo> AvailableInputMethods() {
    return {{"keyboard-us", "English (US)", "", "", "en", "en", false},
            {"pinyin", QStringLiteral("拼音"), "", "", "pin", "zh_CN", true},
            {"wubi", QStringLiteral("五笔"), "", "", "wu", "zh_CN", true},
            {"mozc", "Mozc", "", "", "mo", "ja", true}};  // installed, not in the group
  }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  qDBusRegisterMetaType<GroupItem>();
  qDBusRegisterMetaType<QList<GroupItem>>();
  qDBusRegisterMetaType<EngineInfo>();
  qDBusRegisterMetaType<QList<EngineInfo>>();
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("fake"));
  if (!bus.isConnected()) return 3;
  Controller controller;
  if (!bus.registerObject(QStringLiteral("/controller"), &controller, QDBusConnection::ExportAllSlots)) return 4;
  if (!bus.registerService(QStringLiteral("org.fcitx.Fcitx5"))) return 5;
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

#include "FakeFcitx5.moc"
