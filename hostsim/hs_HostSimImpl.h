// The HostSim implementation class (shared by the host, the fixture builder and the demo data).
#pragma once

#include "hostsim/hs_Internal.h"

namespace hostsim::detail {

class HostSimImpl final : public HostSim {
 public:
  explicit HostSimImpl(const QString& dbPath);
  ~HostSimImpl() override;

  void Publish() override;
  void Unpublish() override;
  HvPtr<IServiceFactory> Factory() override;
  void ReleaseServices() override;
  void SetTraceOn(bool on) override;
  const std::vector<DebugRecord>& DebugRecords() const override;
  void ClearDebugRecords() override;
  const std::vector<CallRecord>& Calls() const override;
  void ClearCalls() override;
  int CountCalls(const QString& op) const override;
  void QueueMessageBoxAnswer(int button) override;
  void QueueConfirmAnswer(bool yes) override;
  void QueueFolderAnswer(const QString& folder) override;
  void QueueCheckAnswer(bool ticked) override;
  const std::vector<UiRecord>& UiRecords() const override;
  void ClearUiRecords() override;
  void SetInteractive(bool on) override;
  void SetPrintTestHook(const std::optional<PrintTestHook>& hook) override;
  void SetResultListener(std::function<void(const QString& operation, const QString& text)> listener) override;

  void ReleaseService(const HvGuid& service) override;
  void ForgetCacheSlots() override;
  void SetServiceCreatable(const HvGuid& service, bool creatable) override;
  void SetLogFile(const QString& path) override;
  QStringList ShareTraceLines() const override;
  int ModalRefreshCount() const override;
  QStringList UsageEvents() const override;
  void InjectResult(const QString& op, int result, const QString& errorText) override;
  void ClearInjected() override;
  void SetAppDir(const QString& dir) override;
  void SetTempDir(const QString& dir) override;
  QString TempDir() const override;
  void SetRegionName(const QString& region) override;
  void SetUserConfigFile(const QString& path) override;
  void SetUsesLocalNetConfig(bool on) override;
  void SetPortalServer(const QString& communication, const QString& address, int port) override;
  void SetCurrentDateText(const QString& text) override;
  void SetToday(const QDate& day) override;
  QDate Today() const override;
  void SetLoginKind(int kind) override;
  void SetZrrdah(const QString& text) override;
  void SetQRAddressPrefix(const QString& prefix) override;

  QString DatabasePath() const override;
  QString DatabaseError() const override;
  QSqlDatabase Database() const override;
  void SetBusyTimeout(int milliseconds) override;
  int AddAgent(const AgentSpec& def) override;
  void SetCurrentAgent(int nsrId) override;
  int CurrentAgent() const override;
  QString AddPerson(const PersonSpec& def) override;
  QString AddTaxItem(const TaxItemSpec& def) override;
  QString AddAgreement(const AgreementSpec& def) override;
  QString AddPaymentRecord(const PaymentRecordSpec& def) override;
  QString AddPayOrder(const PayOrderSpec& def) override;
  void SetEnterpriseSize(const QString& code, int year) override;
  void SetDefaultPeriod(const QString& start, const QString& end) override;
  int TaxItemStatus(const QString& itemKey) override;
  bool FindOrderByToken(const QString& token, PayOrderInfo& out) override;
  bool MarkOrderPaidByToken(const QString& token, QString* error, bool* storageFailure) override;

  const StatePtr& State() const { return st_; }
  // Next sequence number of a table (keeps the order of fixture and demo rows).
  qint64 NextSeq(const char* table);

 private:
  void EnsureBaseData();
  StatePtr st_;
  HvPtr<IServiceFactory> factory_;
};

}  // namespace hostsim::detail
