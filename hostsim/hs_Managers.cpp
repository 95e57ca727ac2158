// Host managers: the payment manager over the simulated server, and the small managers.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QUuid>

#include "hostsim/hs_Framework.h"
#include "hostsim/hs_Server.h"

namespace hostsim::detail {

namespace {

// Builds the call-record text of a list: its count, a colon, then one key per entry joined by
// commas. Two tax items with keys A and B give "2:A,B", an empty list gives "0:". A null list
// gives "null", which lets Op record a call before it has checked its argument.
QString ItemsText(IItems* items) {
  if (!items) return QStringLiteral("null");
  QStringList keys;
  for (int i = 0; i < items->GetCount(); ++i) {
    // The smart pointer holds the entry while the raw pointers from the casts read its key.
    HvPtr<IInterface> it = items->GetItem(i);
    if (auto* t = dynamic_cast<TTaxPayItem*>(it.get())) keys << t->key;
    else if (auto* r = dynamic_cast<TJKJLCXItem*>(it.get())) keys << r->dzsphm;
    else if (auto* o = dynamic_cast<TPayOrderItem*>(it.get())) keys << o->dzsph;
    else keys << QStringLiteral("?");
  }
  return QString::number(items->GetCount()) + QLatin1Char(':') + keys.join(QLatin1Char(','));
}

}  // namespace

// The operations follow one order: record the call, empty the output, let an injected result take
// over, reject a bad argument, and only then run the server function. That function gets last_ by
// reference, so its message is what GetLastError hands out afterwards. Recording comes first so
// that refused and injected calls are recorded too.
class TTaxPayManager : public HvImplements<ISCJYTaxPayManager> {
 public:
  // last_ starts as a result with code 0, so GetLastError has an object to return before the first
  // operation.
  explicit TTaxPayManager(StatePtr st) : st_(std::move(st)), last_(new TOperationResult(0, {})) {}

  HvPtr<ISCJYTaxPayCondition> CreateCondition() override { return HvPtr<ISCJYTaxPayCondition>(new TCondition); }
  HvPtr<ISCJYTaxPayItem> CreateTaxPayItem() override { return HvPtr<ISCJYTaxPayItem>(new TTaxPayItem); }
  HvPtr<ISCJYTaxPayItems> CreateTaxPayItems() override { return HvPtr<ISCJYTaxPayItems>(new TTaxPayItems); }
  HvPtr<ISCJYJKJLCXItems> CreatePaymentRecordList() override { return HvPtr<ISCJYJKJLCXItems>(new TJKJLCXItems); }
  HvPtr<ISCJYPayOrderItems> CreatePayOrderList() override { return HvPtr<ISCJYPayOrderItems>(new TPayOrderItems); }

  int32_t QueryTaxPayItems(HvPtr<ISCJYTaxPayItems>& items, ISCJYTaxPayCondition* c, ICallContext*) override {
    auto* cond = Cond(c);
    st_->Record(QStringLiteral("QueryTaxPayItems"), {cond ? cond->Describe() : QStringLiteral("null")});
    // A list passed in is reused and emptied, so whoever else holds it sees the new rows; a null
    // one is replaced by a new list. This comes before the early returns below, so a call that
    // fails or is injected leaves no rows of an earlier query behind.
    if (!items) items = CreateTaxPayItems();
    else items->Clear();
    int r;
    // An injected result replaces the whole operation: the server is not asked and the list stays
    // empty, even when the injected result is 0.
    if (Injectedz(QStringLiteral("QueryTaxPayItems"), r)) return r;
    if (!cond) return Fail(QStringLiteral("查询条件为空，无法查询缴款信息。"));
    return Done(ServerQueryTaxPayItems(*st_, *cond, items.get(), last_));
  }
  int32_t FetchQSXX(ISCJYTaxPayItems* items, ICallContext*) override {
    // The lambda may capture by reference because Op runs it before returning.
    return Op(QStringLiteral("FetchQSXX"), items, [&] { return ServerFetchQSXX(*st_, items, last_); });
  }
  int32_t FetchSFXY(ISCJYTaxPayItems* items, ICallContext*) override {
    return Op(QStringLiteral("FetchSFXY"), items, [&] { return ServerFetchSFXY(*st_, items, last_); });
  }
  int32_t CheckPayable(ISCJYTaxPayItem* item, ICallContext*) override {
    auto* t = dynamic_cast<TTaxPayItem*>(item);
    st_->Record(QStringLiteral("CheckPayable"), {t ? t->key : QStringLiteral("null"), t ? QString::number(t->jkfs) : QString()});
    int r;
    if (Injectedz(QStringLiteral("CheckPayable"), r)) return r;
    if (!t) return Fail(QStringLiteral("要检查的缴款记录无效。"));
    // An empty reason means the item can be paid; otherwise the reason becomes the message of the
    // failure. The check uses the payment way stored in the item, so a caller has to set jkfs
    // before asking.
    QString why = ServerPayableReason(*st_, *t, t->jkfs);
    if (!why.isEmpty()) return Fail(why);
    // Success needs a new result as well, or GetLastError would still show the refusal of an
    // earlier check.
    last_ = HvPtr<IOperationResult>(new TOperationResult(0, QStringLiteral("可以缴款。")));
    return 0;
  }
  int32_t PayBySFXY(ISCJYTaxPayItems* items, ICallContext*) override {
    return Op(QStringLiteral("PayBySFXY"), items, [&] { return ServerPay(*st_, items, 1, last_); });
  }
  int32_t CreateQRCodes(ISCJYTaxPayItems* items, ICallContext*) override {
    return Op(QStringLiteral("CreateQRCodes"), items, [&] { return ServerCreateQRCodes(*st_, items, last_); });
  }
  int32_t PrintBankVoucher(ISCJYTaxPayItems* items, ICallContext*) override {
    return Op(QStringLiteral("PrintBankVoucher"), items, [&] { return ServerPrintBankVoucher(*st_, items, last_); });
  }
  int32_t PayByCardNetwork(ISCJYTaxPayItem* item, HvWStr& content, ICallContext*) override {
    auto* t = dynamic_cast<TTaxPayItem*>(item);
    st_->Record(QStringLiteral("PayByCardNetwork"), {t ? t->key : QStringLiteral("null")});
    // Cleared before the first return, so content holds a token only when the server function
    // returned 0. An injected 0 therefore reports success with an empty content.
    content.clear();
    int r;
    if (Injectedz(QStringLiteral("PayByCardNetwork"), r)) return r;
    if (!t) return Fail(QStringLiteral("要缴款的记录无效。"));
    QString token;
    r = ServerCardNetwork(*st_, *t, token, last_);
    if (r == 0) content = W(token);
    return r;
  }
  int32_t UpdatePayFeedback(ISCJYTaxPayItem* item, ICallContext*) override {
    auto* t = dynamic_cast<TTaxPayItem*>(item);
    // The feedback value is recorded along with the key, as the item holds it at the time of the
    // call.
    st_->Record(QStringLiteral("UpdatePayFeedback"), {t ? t->key : QStringLiteral("null"), t ? QString::number(t->feedback) : QString()});
    int r;
    if (Injectedz(QStringLiteral("UpdatePayFeedback"), r)) return r;
    if (!t) return Fail(QStringLiteral("要更新的缴款记录无效。"));
    return ServerUpdateFeedback(*st_, *t, last_);
  }
  int32_t RefreshPayStatus(ISCJYTaxPayItem* item, ICallContext*) override {
    auto* t = dynamic_cast<TTaxPayItem*>(item);
    st_->Record(QStringLiteral("RefreshPayStatus"), {t ? t->key : QStringLiteral("null")});
    int r;
    if (Injectedz(QStringLiteral("RefreshPayStatus"), r)) return r;
    if (!t) return Fail(QStringLiteral("要刷新的缴款记录无效。"));
    return ServerRefreshStatus(*st_, *t, last_);
  }
  int32_t PreCheckDelayPay(ISCJYTaxPayItems* items, ICallContext*) override {
    return Op(QStringLiteral("PreCheckDelayPay"), items, [&] { return ServerPreCheckDelay(*st_, items, last_); });
  }
  int32_t FetchDelayPayInfo(ISCJYTaxPayItems* items, ICallContext*) override {
    return Op(QStringLiteral("FetchDelayPayInfo"), items, [&] { return ServerFetchDelayInfo(*st_, items, last_); });
  }
  int32_t ApplyDelayPay(ISCJYTaxPayItems* items, ICallContext*) override {
    return Op(QStringLiteral("ApplyDelayPay"), items, [&] { return ServerApplyDelay(*st_, items, last_); });
  }
  int32_t DeclineDelayPay(ISCJYTaxPayItems* items, ICallContext*) override {
    return Op(QStringLiteral("DeclineDelayPay"), items, [&] { return ServerDeclineDelay(*st_, items, last_); });
  }
  int32_t QueryPaymentRecords(HvPtr<ISCJYJKJLCXItems>& records, ISCJYTaxPayCondition* c, ICallContext*) override {
    auto* cond = Cond(c);
    st_->Record(QStringLiteral("QueryPaymentRecords"), {cond ? cond->Describe() : QStringLiteral("null")});
    // Same treatment as in QueryTaxPayItems: the caller's list is emptied or a new one made before
    // any return.
    if (!records) records = CreatePaymentRecordList();
    else records->Clear();
    int r;
    if (Injectedz(QStringLiteral("QueryPaymentRecords"), r)) return r;
    if (!cond) return Fail(QStringLiteral("查询条件为空，无法查询缴款记录。"));
    return ServerQueryPaymentRecords(*st_, *cond, records.get(), last_);
  }
  int32_t QueryPayOrders(HvPtr<ISCJYPayOrderItems>& orders, ISCJYTaxPayCondition* c, ICallContext*) override {
    auto* cond = Cond(c);
    st_->Record(QStringLiteral("QueryPayOrders"), {cond ? cond->Describe() : QStringLiteral("null")});
    if (!orders) orders = CreatePayOrderList();
    else orders->Clear();
    int r;
    if (Injectedz(QStringLiteral("QueryPayOrders"), r)) return r;
    if (!cond) return Fail(QStringLiteral("查询条件为空，无法查询支付订单。"));
    return ServerQueryPayOrders(*st_, *cond, orders.get(), last_);
  }
  int32_t VoidPayOrders(ISCJYPayOrderItems* orders, ICallContext*) override {
    return Op(QStringLiteral("VoidPayOrders"), orders, [&] { return ServerVoidOrders(*st_, orders, last_); });
  }
  int32_t IssueTaxCertificates(ISCJYJKJLCXItems* records, ICallContext*) override {
    return Op(QStringLiteral("IssueTaxCertificates"), records, [&] { return ServerIssueCertificates(*st_, records, last_); });
  }
  int32_t ExportPaymentRecords(IExportRequest* request, ICallContext*) override {
    // ReqOp has already cast the request when it calls this lambda, so r is always a request of
    // this host.
    return ReqOp(QStringLiteral("ExportPaymentRecords"), request,
                 [&](TExportRequest& r) { return ServerExport(*st_, r, last_); });
  }
  int32_t SaveTaxCertificates(IExportRequest* request, ICallContext*) override {
    return ReqOp(QStringLiteral("SaveTaxCertificates"), request,
                 [&](TExportRequest& r) { return ServerSaveCertificates(*st_, r, last_); });
  }
  // Codes are looked up as text, so status 3 is searched as code "3" of the kind "jkzt".
  HvWStr GetJKZTName(int32_t status) override { return W(CodeName(*st_, QStringLiteral("jkzt"), QString::number(status))); }
  HvPtr<IOperationResult> GetLastError() override { return last_; }

 private:
  // Turns the caller's condition into the host's own type, which the server functions need for
  // direct field access. Null stays null, and the callers report it as an error after recording
  // it.
  TCondition* Cond(ISCJYTaxPayCondition* c) {
    if (!c) return nullptr;
    if (auto* own = dynamic_cast<TCondition*>(c)) return own;
    // foreign_ owns the copy, because the method returns a raw pointer. That pointer holds until
    // the next foreign condition replaces the copy, so it must not be kept beyond the current
    // call.
    foreign_ = HvPtr<TCondition>(new TCondition);  // a condition of another host: copy it
    foreign_->Assign(c);
    return foreign_.get();
  }
  // Takes an injected result for op, if one is waiting, and returns true to tell the caller to
  // stop and return result. On false, result is left unset, so callers may read it only after
  // true.
  bool Injectedz(const QString& op, int& result) {
    Injected inj;
    if (!st_->TakeInjected(op, inj)) return false;
    // The message object knows just 0 and 1, while the caller gets the injected number itself: an
    // injected -1 or 5 gives code 1 in last_, and the method returns -1 or 5.
    last_ = HvPtr<IOperationResult>(new TOperationResult(inj.result == 0 ? 0 : 1, inj.text));
    result = inj.result;
    return true;
  }
  // Keeps the two sides of a failure together: code 1 with the text for GetLastError, and -1 as
  // the return value, so a caller can write "return Fail(...)".
  int Fail(const QString& text) {
    last_ = HvPtr<IOperationResult>(new TOperationResult(1, text));
    return -1;
  }
  int Done(int r) { return r; }
  template <class F>
  int Op(const QString& name, IItems* items, F&& fn) {
    // The list is described before fn runs, so the record shows the entries as they were passed
    // in, not as the operation left them.
    st_->Record(name, {ItemsText(items)});
    int r;
    if (Injectedz(name, r)) return r;
    // Tested after the injection, so an injected result also applies to a call with a null list.
    // An empty list is not refused here; it goes on to fn.
    if (!items) return Fail(QStringLiteral("没有传入需要处理的记录。"));
    return fn();
  }
  template <class F>
  int ReqOp(const QString& name, IExportRequest* request, F&& fn) {
    // A request that is null and one of another type look the same after the cast: both are
    // recorded as "null" and then refused.
    auto* req = dynamic_cast<TExportRequest*>(request);
    st_->Record(name, {req ? QString::number(req->kind) : QStringLiteral("null"), req ? req->path : QString(),
                       req ? ItemsText(req->records.get()) : QString()});
    int r;
    if (Injectedz(name, r)) return r;
    if (!req) return Fail(QStringLiteral("导出请求无效。"));
    return fn(*req);
  }

  StatePtr st_;
  HvPtr<IOperationResult> last_;
  HvPtr<TCondition> foreign_;
};

class TTaxNsrManager : public HvImplements<ITaxNsrManager> {
 public:
  explicit TTaxNsrManager(StatePtr st) : st_(std::move(st)) {}
  HvPtr<INsrItem> GetNsrItem(const HvWStr& key) override {
    // An empty key, like an unknown one below, gives a null pointer and not an item with empty
    // fields, so callers must test the result.
    if (key.empty()) return {};
    auto row = LoadPerson(*st_, Q(key));
    if (!row) return {};
    // The row's own id, its sequence number in the register, serves as the item's nsrId, just as
    // in GetNsrList.
    return NewNsrItem(*row, row->id);
  }
  HvPtr<INsrItems> GetNsrList() override {
    st_->Record(QStringLiteral("GetNsrList"));
    HvPtr<TNsrItems> list(new TNsrItems);
    QSqlQuery q(st_->db());
    q.setForwardOnly(true);
    // The columns are read by position below, so their order here and the indexes there must
    // change together. Only persons of the current agent are listed, in register order.
    q.prepare(QStringLiteral("SELECT key, name, name_tag, cert_type, cert_no, list_mark, search_key, nsrdah, fbmbh, agent_id,"
                             " seq FROM persons WHERE agent_id = ? ORDER BY seq"));
    q.addBindValue(CurrentAgentId(*st_));
    // A failed statement is logged by Exec, and the caller then gets an empty list, not a null
    // one.
    if (st_->Exec(q, "GetNsrList")) {
      while (q.next()) {
        PersonRow r;
        r.key = q.value(0).toString();
        r.name = q.value(1).toString();
        r.nameTag = q.value(2).toString();
        r.certType = q.value(3).toString();
        r.certNo = q.value(4).toString();
        r.listMark = q.value(5).toString();
        r.searchKey = q.value(6).toString();
        r.nsrdah = q.value(7).toString();
        r.fbmbh = q.value(8).toString();
        r.agentId = q.value(9).toInt();
        r.id = q.value(10).toInt();
        // The temporary returned by NewNsrItem lives to the end of the statement, long enough for
        // the list's pointer to take its own reference.
        list->Items().push_back(HvPtr<IInterface>(static_cast<INsrItem*>(NewNsrItem(r, r.id).get())));
      }
    }
    return HvPtr<INsrItems>(list.get());
  }

 private:
  StatePtr st_;
};

class TDecFeedManager : public HvImplements<ISCJYDecFeedManager> {
 public:
  explicit TDecFeedManager(StatePtr st) : st_(std::move(st)) {}
  HvWStr GetBBLBName(int32_t t) override { return W(CodeName(*st_, QStringLiteral("bblb"), QString::number(t))); }
  HvWStr GetSBLXName(const HvWStr& t) override { return W(CodeName(*st_, QStringLiteral("sblx"), Q(t))); }

 private:
  StatePtr st_;
};

class TYJSBManager : public HvImplements<ISCJYYJSBManager> {
 public:
  explicit TYJSBManager(StatePtr st) : st_(std::move(st)), last_(new TOperationResult(0, {})) {}
  int32_t QueryEnterpriseSize(const HvWStr& from, const HvWStr& to, HvPtr<ISCJYEnterpriseSize>& size,
                              ICallContext*) override {
    QString f = Q(from), t = Q(to);
    st_->Record(QStringLiteral("QueryEnterpriseSize"), {f, t});
    // The output is cleared first, so an injected result or an invalid period never leaves the
    // size of an earlier query in it.
    size = nullptr;
    Injected inj;
    if (st_->TakeInjected(QStringLiteral("QueryEnterpriseSize"), inj)) {
      // Same mapping as in the payment manager: any injected number but 0 becomes code 1 in last_,
      // and the number itself is returned.
      last_ = HvPtr<IOperationResult>(new TOperationResult(inj.result == 0 ? 0 : 1, inj.text));
      return inj.result;
    }
    int y, m, d;
    // Only the start of the period is parsed, since the lookup needs just its year; the end goes
    // into the call record and is not checked.
    if (!ParsePeriodText(f, y, m, d)) {
      last_ = HvPtr<IOperationResult>(new TOperationResult(1, QStringLiteral("税款所属期“%1”无效，无法查询企业划型信息。").arg(f)));
      return -1;
    }
    QSqlQuery q(st_->db());
    // A row with year 0 serves as the fallback for every year. With rows for 2024 and 0, a query
    // for 2024 takes the first because of the descending order, and one for 2023 takes the row of
    // year 0.
    q.prepare(QStringLiteral("SELECT code FROM enterprise_size WHERE agent_id = ? AND year IN (?, 0) ORDER BY year DESC LIMIT 1"));
    q.addBindValue(CurrentAgentId(*st_));
    q.addBindValue(y);
    if (st_->Exec(q, "QueryEnterpriseSize") && q.next()) {
      HvPtr<TEnterpriseSize> s(new TEnterpriseSize);
      s->code = q.value(0).toString();
      size = HvPtr<ISCJYEnterpriseSize>(s.get());
    }
    // When no row matches, the call still returns 0 and size stays null, so callers must test size
    // as well as the result.
    last_ = HvPtr<IOperationResult>(new TOperationResult(0, QString()));
    return 0;
  }
  HvPtr<IOperationResult> GetLastError() override { return last_; }

 private:
  StatePtr st_;
  HvPtr<IOperationResult> last_;
};

class THDXXManager : public HvImplements<IHDXXManager> {
 public:
  explicit THDXXManager(StatePtr st) : st_(std::move(st)) {}
  void GetDefaultPeriod(int32_t nsrId, HvWStr& start, HvWStr& end) override {
    st_->Record(QStringLiteral("GetDefaultPeriod"), {QString::number(nsrId)});
    QSqlQuery q(st_->db());
    q.prepare(QStringLiteral("SELECT start, end FROM default_periods WHERE agent_id = ?"));
    q.addBindValue(nsrId);
    // A period stored for this agent wins over the computed one. Note that nsrId is matched
    // against agent_id.
    if (st_->Exec(q, "GetDefaultPeriod") && q.next()) {
      start = W(q.value(0).toString());
      end = W(q.value(1).toString());
      return;
    }
    // Reads the state's clock instead of the machine's date, so a fixed day gives the same default
    // period on each run.
    const MonthRange period = DefaultPeriodOn(st_->Today());
    start = W(period.start);
    end = W(period.end);
  }

 private:
  StatePtr st_;
};

class TDKDJCompanyManager : public HvImplements<IDKDJCompanyManager> {
 public:
  explicit TDKDJCompanyManager(StatePtr st) : st_(std::move(st)) {}
  HvWStr GetZrrdah() override { return W(st_->Setting(QStringLiteral("zrrdah"))); }
  HvPtr<IDKDJAgentList> GetAgentList() override {
    HvPtr<TAgentList> l(new TAgentList);
    QSqlQuery q(st_->db());
    // The list follows the order of seq; without agents it is empty, not null.
    if (q.exec(QStringLiteral("SELECT nsrdah FROM agents ORDER BY seq")))
      while (q.next()) l->nsrdahs << q.value(0).toString();
    return HvPtr<IDKDJAgentList>(l.get());
  }

 private:
  StatePtr st_;
};

class TDKDJSystemManager : public HvImplements<IDKDJSystemManager> {
 public:
  explicit TDKDJSystemManager(StatePtr st) : st_(std::move(st)) {}
  // Without a stored setting the answer is 1. A stored text that is not a number gives 0, since
  // that is what toInt returns on failure.
  int32_t GetLoginKind() override { return st_->Setting(QStringLiteral("login_kind"), QStringLiteral("1")).toInt(); }

 private:
  StatePtr st_;
};

// Makes a new manager on each call. All of them share the one state, but each payment manager has
// its own last_, so GetLastError must be asked on the object that ran the operation. An unknown
// GUID gives a null pointer.
HvPtr<IInterface> CreateManager(const StatePtr& st, const HvGuid& g) {
  if (g == ISCJYTaxPayManager::IID) return HvPtr<IInterface>(static_cast<ISCJYTaxPayManager*>(new TTaxPayManager(st)));
  if (g == ITaxNsrManager::IID) return HvPtr<IInterface>(static_cast<ITaxNsrManager*>(new TTaxNsrManager(st)));
  if (g == ISCJYDecFeedManager::IID) return HvPtr<IInterface>(static_cast<ISCJYDecFeedManager*>(new TDecFeedManager(st)));
  if (g == ISCJYYJSBManager::IID) return HvPtr<IInterface>(static_cast<ISCJYYJSBManager*>(new TYJSBManager(st)));
  if (g == IHDXXManager::IID) return HvPtr<IInterface>(static_cast<IHDXXManager*>(new THDXXManager(st)));
  if (g == IDKDJCompanyManager::IID) return HvPtr<IInterface>(static_cast<IDKDJCompanyManager*>(new TDKDJCompanyManager(st)));
  if (g == IDKDJSystemManager::IID) return HvPtr<IInterface>(static_cast<IDKDJSystemManager*>(new TDKDJSystemManager(st)));
  return {};
}

}  // namespace hostsim::detail
