// The simulated tax server: rules behind the payment manager's operations.
#pragma once

#include <QImage>
#include <functional>

class QPrinter;

#include "hostsim/hs_Objects.h"

namespace hostsim::detail {

QString NewTicketNumber(SimState& st);
QString NewToken();
bool ServerFindOrderByToken(SimState& st, const QString& token, PayOrderInfo& out);
bool ServerMarkOrderPaid(SimState& st, const QString& token, QString& error, bool& storageFailure);

using LastResult = HvPtr<IOperationResult>;
int ServerQueryTaxPayItems(SimState& st, const TCondition& c, ISCJYTaxPayItems* items, LastResult& last);
int ServerFetchQSXX(SimState& st, ISCJYTaxPayItems* items, LastResult& last);
int ServerFetchSFXY(SimState& st, ISCJYTaxPayItems* items, LastResult& last);
// Empty when the record can be paid by that way; otherwise the reason, naming the person.
QString ServerPayableReason(SimState& st, TTaxPayItem& item, int way);
int ServerPay(SimState& st, ISCJYTaxPayItems* items, int way, LastResult& last);
int ServerCreateQRCodes(SimState& st, ISCJYTaxPayItems* items, LastResult& last);
int ServerPrintBankVoucher(SimState& st, ISCJYTaxPayItems* items, LastResult& last);
int ServerCardNetwork(SimState& st, TTaxPayItem& item, QString& token, LastResult& last);
int ServerUpdateFeedback(SimState& st, TTaxPayItem& item, LastResult& last);
int ServerRefreshStatus(SimState& st, TTaxPayItem& item, LastResult& last);
int ServerPreCheckDelay(SimState& st, ISCJYTaxPayItems* items, LastResult& last);
int ServerFetchDelayInfo(SimState& st, ISCJYTaxPayItems* items, LastResult& last);
int ServerApplyDelay(SimState& st, ISCJYTaxPayItems* items, LastResult& last);
int ServerDeclineDelay(SimState& st, ISCJYTaxPayItems* items, LastResult& last);
int ServerQueryPaymentRecords(SimState& st, const TCondition& c, ISCJYJKJLCXItems* records, LastResult& last);
int ServerQueryPayOrders(SimState& st, const TCondition& c, ISCJYPayOrderItems* orders, LastResult& last);
int ServerVoidOrders(SimState& st, ISCJYPayOrderItems* orders, LastResult& last);
int ServerIssueCertificates(SimState& st, ISCJYJKJLCXItems* records, LastResult& last);
int ServerExport(SimState& st, TExportRequest& req, LastResult& last);
int ServerSaveCertificates(SimState& st, TExportRequest& req, LastResult& last);

// Files (hs_Files.cpp). Each returns an empty text on success, else the reason.
QString QRCodePngBase64(const QString& content, QString& base64);
// Told about every PDF document written (tests render the same page to look at it).
extern std::function<void(const QString& title, const QStringList& lines)> g_documentObserver;
QImage RenderDocumentPreview(const QString& title, const QStringList& lines, const QSize& size);
QString WritePdfDocument(const QString& path, const QString& title, const QStringList& lines);
// The same pages painted onto a printer (or its PDF output).
QString PrintDocument(QPrinter& printer, const QString& title, const QStringList& lines);
// A worksheet holds 65,536 rows: the header and at most this many rows of data; WriteXls leaves
// out the rows past it.
inline constexpr qsizetype kXlsMaxDataRows = 65534;
QString WriteXls(const QString& path, const QString& sheetName, const QStringList& header,
                 const std::vector<std::vector<QVariant>>& rows);
// A file name piece without path separators, "..", control or reserved characters.
QString SafeFileNamePart(const QString& text);

}  // namespace hostsim::detail
