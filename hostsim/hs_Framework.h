// Helpers shared by the framework services and the simulated server.
#pragma once

#include <utility>
#include <vector>

#include "hostsim/hs_Internal.h"

namespace hostsim::detail {

// Records and (interactively) shows a plain message; kind 0 message, 1 warning, 2 error.
void UiShow(SimState& st, const QString& op, const QString& text, int kind);
QString WithSep(const QString& dir);
std::vector<std::pair<QString, QString>> ParseBag(const QString& bag);
QString WriteBag(const std::vector<std::pair<QString, QString>>& entries);
// Reads "yyyy", "yyyy-m", "yyyymm", "yyyy-mm-dd", "yyyymmdd", "yyyy.m", "yyyy年m月d日"; day or
// month 0 when the text does not name one.
bool ParsePeriodText(const QString& text, int& y, int& m, int& d);
bool FileInUse(const QString& path);
// Empty when the file can be written; otherwise a text for the user.
QString FileNotWritableReason(const QString& path);
HvPtr<IInterface> CreateFrameworkService(const StatePtr& st, const HvGuid& service);
HvPtr<IInterface> CreateManager(const StatePtr& st, const HvGuid& service);
// The user configuration (hs_UserConfig.cpp).
HvPtr<IUserConfig> CreateUserConfig(const StatePtr& st);
}  // namespace hostsim::detail
