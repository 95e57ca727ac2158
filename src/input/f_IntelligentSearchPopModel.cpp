/*
 * Presents matched entry numbers to a list view as rows: SetRows stores the numbers, and data
 * looks up the text in the shared index when the view asks for it.
 */
#include "input/f_IntelligentSearchPopModel.h"

#include <algorithm>

#include "input/f_IntelligentSearchPopIndex.h"

namespace hv {

SearchMatchModel::SearchMatchModel(const SearchIndex* index, QObject* parent)
    : QAbstractListModel(parent), index_(index) {}

QVariant SearchMatchModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= rows_.size()) return {};
  const int e = rows_[size_t(index.row())];
  // The index can be cleared after SetRows, which leaves stored numbers beyond its count.
  if (e < 0 || e >= index_->Count()) return {};
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return index_->Text(e);
  return {};
}

void SearchMatchModel::SetRows(const std::vector<int>& matches, int limit) {
  beginResetModel();
  const size_t n = std::min(matches.size(), size_t(std::max(0, limit)));
  rows_.assign(matches.begin(), matches.begin() + qsizetype(n));
  endResetModel();
}

}  // namespace hv
