// The substitute host: every host contract over an SQLite database with a simulated tax server,
// scriptable for tests (queued answers, injected failures, a record of every call).
//
// This header is the agreed entry point that tests, hvhost and other folders use. It may grow;
// what is declared here keeps its meaning.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host/hv_HostContracts.h"

namespace hostsim {

// One record the debugger received (also written to the host's log file when one is set).
struct DebugRecord {
  enum Kind { TraceBegin, TraceEnd, LogA, LogW } kind;
  QString text;       // name (traces) or message (logs); LogA decoded from GBK
  QString detail;
  QByteArray gbk;     // LogA: the bytes exactly as received
  int code = 0;
};

// One host call of interest, in order (service-factory calls, manager operations, UI boxes).
struct CallRecord {
  QString op;          // e.g. "FindService", "QueryTaxPayItems", "MessageBox"
  QStringList args;    // arguments as texts (GUIDs in registry form)
};

// One text the UI service was asked to show.
struct UiRecord {
  QString op;          // "ShowMessage", "ShowWarning", "ShowError", "AskConfirm", "MessageBox",
                       // "ShowMessageWithCheck", "SelectFolder", "ShowFile"
  QString text;
  QString captions;    // button captions or check caption or viewer button caption
  QString title;
  QByteArray fileContent;  // ShowFile: the file's bytes when it was shown (callers may delete it)
  QString answer;          // the answer given: button number, "1"/"0", chosen folder
};

// Fixture records: a test fills only the fields it needs (designated initialisers); empty keys
// are generated, money is in yuan, agentId 0 means the current withholding agent.
struct AgentSpec {
  int nsrId = 0;                 // 0: next free identity
  QString name = QStringLiteral("示例商贸有限公司");
  QString nsrKey{};
  QString nsrdah{};                // taxpayer file number (usage events, agent list)
  QString fbmbh{};
  QString taxNo{};
};
struct PersonSpec {
  QString key{};
  QString name{};
  QString nameTag{};
  QString certType = QStringLiteral("201");  // resident identity card
  QString certNo{};
  QString listMark = QStringLiteral("1");    // empty: not offered in the search boxes
  QString searchKey{};             // empty: pinyin initials of the name
  QString nsrdah{};
  QString fbmbh{};
  int agentId = 0;
};
struct ArrearsSpec {
  QString groupKey{};              // empty: generated
  QString parentKey{};             // empty: a main entry
  QString deadline{};              // "yyyy-mm-dd"
  double tax = 0;
  double lateFee = 0;
  int status = 0;                // -1 and 6 keep the record out of the views
  QString deferredUntil{};         // "yyyy-mm-dd" or empty
};
struct TaxItemSpec {
  QString key{};
  QString personKey{};
  int reportType = 1;            // 1 advance declaration, 2 annual settlement
  QString declType = QStringLiteral("01");
  QString periodFrom{}, periodTo{};  // "yyyy-mm-dd"
  int status = 0;                // 0 to be paid, 1 paid, 6 undetermined
  QString payGroup{};              // empty: the record key
  QString agreementKey{};          // chosen agreement
  QString delayFlag{};             // "Y": falls under the deferral policy
  QString delayNotice{};           // non-empty: the deferral pre-check asks to confirm this notice
  std::vector<ArrearsSpec> arrears{};
  int agentId = 0;
};
struct AgreementSpec {
  QString key{};
  QString personKey{};
  QString bankName = QStringLiteral("中国工商银行");
  QString accountNo{};
};
struct PaymentRecordSpec {
  QString personKey{};             // empty: a person not in the register (name/cert below)
  QString name{}, certType{}, certNo{};  // empty: taken from the person
  QString periodFrom{}, periodTo{};
  int reportType = 1;
  double zsje = 0, znj = 0, zfje = 0;
  QString ticket{};                // empty: generated
  int state = 1;                 // payment status code (names as GetJKZTName)
  int payWay = 1;
  QString payDate{};
  QString itemKey{};
  int agentId = 0;
};
struct PayOrderSpec {
  QString ticket{};                // empty: generated
  QString itemKey{};
  QString personKey{};
  int reportType = 1;
  QString name{};                  // empty: the person's name
  QString deadline{};
  double total = 0;
  QString invoiceDate{};           // "yyyy-mm-dd"
  int state = 0;                 // 0 unpaid, 1 paid, 2 voided
  int payWay = 2;
  QString token{};                 // content token of the payment page; empty: none
  int agentId = 0;
};

// A payment order as the desktop host's payment page shows it.
struct PayOrderInfo {
  QString ticket, itemKey, personKey, name, certNo, periodFrom, periodTo, deadline, invoiceDate;
  int reportType = 0;
  int state = 0;
  int payWay = 0;
  double total = 0;
  bool tokenUsed = false;
};

// Stands in for the printers and the print dialog of interactive voucher printing (tests).
struct PrintTestHook {
  bool printerAvailable = true;             // as if the system listed one printer
  std::optional<bool> dialogAccepts = true;  // the dialog's answer; none: the real dialog is shown
  QString pdfOutput{};                      // the printer writes this PDF file instead of printing
};

class HostSim {
 public:
  // ":memory:" for tests; a path opens (creating when missing) a database file.
  static std::unique_ptr<HostSim> Create(const QString& dbPath = QStringLiteral(":memory:"));
  virtual ~HostSim();

  // Registers / removes the service-factory window class of this host.
  virtual void Publish() = 0;
  virtual void Unpublish() = 0;
  virtual HvPtr<IServiceFactory> Factory() = 0;
  // Releases every registered service; registered cache slots are cleared.
  virtual void ReleaseServices() = 0;

  // Debugger.
  virtual void SetTraceOn(bool on) = 0;
  virtual const std::vector<DebugRecord>& DebugRecords() const = 0;
  virtual void ClearDebugRecords() = 0;

  // Call record.
  virtual const std::vector<CallRecord>& Calls() const = 0;
  virtual void ClearCalls() = 0;
  virtual int CountCalls(const QString& op) const = 0;

  // UI service in test mode: answers are taken from these queues in order; an empty queue gives
  // the default answer (button 1, confirm yes, no folder, check box unticked).
  virtual void QueueMessageBoxAnswer(int button) = 0;
  virtual void QueueConfirmAnswer(bool yes) = 0;
  virtual void QueueFolderAnswer(const QString& folder) = 0;  // empty text: cancelled
  virtual void QueueCheckAnswer(bool ticked) = 0;
  virtual const std::vector<UiRecord>& UiRecords() const = 0;
  virtual void ClearUiRecords() = 0;
  // Interactive mode (hvhost): real Qt dialogs instead of queues.
  virtual void SetInteractive(bool on) = 0;
  // Interactive printing of bank vouchers against a stand-in printer; none: the system's printers.
  virtual void SetPrintTestHook(const std::optional<PrintTestHook>& hook) = 0;
  // Told the server's own result text after an operation that changed stored state (a payment,
  // a voucher, a voided order, an agreement change), so a host can say what happened.
  virtual void SetResultListener(std::function<void(const QString& operation, const QString& text)> listener) = 0;

  // ---- Service factory details.
  // Releases one registered service (its cache slots are cleared).
  virtual void ReleaseService(const HvGuid& service) = 0;
  // Forgets every registered cache slot without touching it (call after unloading a module).
  virtual void ForgetCacheSlots() = 0;
  // CreateService / CreateNamedService of that GUID fails while not creatable.
  virtual void SetServiceCreatable(const HvGuid& service, bool creatable) = 0;

  // ---- Debugger log file (empty: none) and other records.
  virtual void SetLogFile(const QString& path) = 0;
  virtual QStringList ShareTraceLines() const = 0;  // IShareDataInf::WriteTrace lines
  virtual int ModalRefreshCount() const = 0;        // IShareDataInf::RefreshModalState calls
  virtual QStringList UsageEvents() const = 0;      // JSON arrays given to ILogManager

  // ---- Injected failures: the next call of the server operation (its method name, e.g.
  // "QueryTaxPayItems", "QueryEnterpriseSize") returns result without doing anything, and
  // GetLastError then yields errorText. Several injections are used in order.
  virtual void InjectResult(const QString& op, int result, const QString& errorText) = 0;
  virtual void ClearInjected() = 0;

  // ---- Environment of the framework services.
  virtual void SetAppDir(const QString& dir) = 0;    // a separator is appended when missing
  // Where vouchers and other temporary files go; unset: a folder of this host's own, removed
  // when the host is destroyed.
  virtual void SetTempDir(const QString& dir) = 0;
  virtual QString TempDir() const = 0;
  virtual void SetRegionName(const QString& region) = 0;
  // Per-user configuration in an INI file instead of the database (empty: database).
  virtual void SetUserConfigFile(const QString& path) = 0;
  virtual void SetUsesLocalNetConfig(bool on) = 0;
  // A communication of the portal platform "Default" (name compared ignoring case).
  virtual void SetPortalServer(const QString& communication, const QString& address, int port) = 0;
  virtual void SetCurrentDateText(const QString& text) = 0;  // default: Today() as "yyyy-MM"
  // The host's today, which every date of the host follows (demo data, default period, server
  // dates, ticket numbers, documents). An invalid date gives the machine's date back.
  virtual void SetToday(const QDate& day) = 0;
  virtual QDate Today() const = 0;
  virtual void SetLoginKind(int kind) = 0;
  virtual void SetZrrdah(const QString& text) = 0;
  // Address the QR codes of scan-code payment encode, followed by the content token
  // (default "http://127.0.0.1/dkdj/api/scjy/smjk?content=").
  virtual void SetQRAddressPrefix(const QString& prefix) = 0;

  // ---- Data.
  virtual QString DatabasePath() const = 0;
  virtual QString DatabaseError() const = 0;  // empty when the database opened
  virtual QSqlDatabase Database() const = 0;  // for tests that read what the server wrote
  // How long a write waits for a lock held by another connection before it fails as "locked"
  // (5 s unless set).
  virtual void SetBusyTimeout(int milliseconds) = 0;
  virtual int AddAgent(const AgentSpec& def) = 0;  // returns its identity
  virtual void SetCurrentAgent(int nsrId) = 0;
  virtual int CurrentAgent() const = 0;
  virtual QString AddPerson(const PersonSpec& def) = 0;
  virtual QString AddTaxItem(const TaxItemSpec& def) = 0;
  virtual QString AddAgreement(const AgreementSpec& def) = 0;
  virtual QString AddPaymentRecord(const PaymentRecordSpec& def) = 0;  // returns the ticket
  virtual QString AddPayOrder(const PayOrderSpec& def) = 0;            // returns the ticket
  // Enterprise size code of the agent for a year (0: every year); empty code: none known.
  virtual void SetEnterpriseSize(const QString& code, int year = 0) = 0;
  // The default period the host offers; until one is set (and again after GenerateDemoData)
  // it is DefaultPeriodOn(Today()), worked out at each call.
  virtual void SetDefaultPeriod(const QString& start, const QString& end) = 0;
  virtual int TaxItemStatus(const QString& itemKey) = 0;  // -100 when absent
  // The payment page of the desktop host: the order a content token names; marking it paid
  // marks its records paid and writes their payment records. A token works once.
  virtual bool FindOrderByToken(const QString& token, PayOrderInfo& out) = 0;
  // storageFailure: set when the refusal is the database's (disk full, locked, read-only),
  // not the order's; the payment page answers those with a server error.
  virtual bool MarkOrderPaidByToken(const QString& token, QString* error = nullptr, bool* storageFailure = nullptr) = 0;

 protected:
  HostSim() = default;
};

// A tax period as "yyyy-MM" texts of its first and last month.
struct MonthRange {
  QString start, end;
};
// The periods a user works on at a date: the months from January to the end of the latest
// quarter finished before it, in that quarter's year (start and end in one year; in the first
// quarter that is the whole previous year).
MonthRange DefaultPeriodOn(const QDate& today);

// Fills the database with deterministic demo data for the current agent as of sim.Today():
// persons, tax-due records over the periods finished before today (the last four quarters and
// last year's settlement, one to three per person), agreements, payment records and payment
// orders. The stored default period is removed, so the host offers DefaultPeriodOn(Today()).
// False when nothing was stored; error then names the cause.
bool GenerateDemoData(HostSim& sim, int persons = 300, quint32 seed = 20240501, QString* error = nullptr);

// Pinyin initials of a Chinese name (upper case), as the search key of a person.
QString PinyinInitials(const QString& name);

}  // namespace hostsim
