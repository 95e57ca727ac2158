// The host's per-user configuration: in the user's INI file when the host names one
// (userconfig.ini of the data folder), else in the database.
#include <QDir>

#include "core/f_IMEAutoSetIniFile.h"
#include "hostsim/hs_Framework.h"

namespace hostsim::detail {

namespace {

// The file is read and written with the module's own INI reader (the one of the input-method
// file), so that the tree has one INI dialect: a write replaces or adds only its key's line and
// keeps every other line byte for byte, and what it writes reads back verbatim.
class TUserConfig : public HvImplements<IUserConfig> {
 public:
  explicit TUserConfig(StatePtr st) : st_(std::move(st)) {}
  HvWStr ReadUserValue(const HvWStr& section, const HvWStr& key, const HvWStr& def) override {
    const QString s = Q(section), k = Q(key);
    st_->Record(QStringLiteral("ReadUserValue"), {s, k, Q(def)});
    if (!st_->userConfigFile.isEmpty()) {
      QString value;
      return TIMEIniFile::Read(st_->userConfigFile, s, k, &value) ? W(value) : def;
    }
    QSqlQuery q(st_->db());
    q.prepare(QStringLiteral("SELECT value FROM user_config WHERE section = ? AND key = ?"));
    q.addBindValue(Bv(s));
    q.addBindValue(Bv(k));
    if (st_->Exec(q, "ReadUserValue") && q.next()) return W(q.value(0).toString());
    return def;
  }
  void WriteUserValue(const HvWStr& section, const HvWStr& key, const HvWStr& value) override {
    const QString s = Q(section), k = Q(key), v = Q(value);
    st_->Record(QStringLiteral("WriteUserValue"), {s, k, v});
    if (!st_->userConfigFile.isEmpty()) {
      QString reason;
      if (!TIMEIniFile::Write(st_->userConfigFile, s, k, v, &reason))
        st_->LogWarning(QStringLiteral("WriteUserValue"),
                        QStringLiteral("配置项“[%1] %2”未写入文件“%3”，文件未修改：%4")
                            .arg(s, k, QDir::toNativeSeparators(st_->userConfigFile), reason));
      return;
    }
    QSqlQuery q(st_->db());
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO user_config(section, key, value) VALUES(?, ?, ?)"));
    q.addBindValue(Bv(s));
    q.addBindValue(Bv(k));
    q.addBindValue(Bv(v));
    st_->Exec(q, "WriteUserValue");
  }

 private:
  StatePtr st_;
};

}  // namespace

HvPtr<IUserConfig> CreateUserConfig(const StatePtr& st) { return HvPtr<IUserConfig>(new TUserConfig(st)); }

}  // namespace hostsim::detail
