// The search drop-down's list model: the listed matches of a SearchIndex.
#pragma once

#include <QAbstractListModel>
#include <vector>

namespace hv {

class SearchIndex;

// The listed matches (at most ShowMaxCount rows).
class SearchMatchModel : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit SearchMatchModel(const SearchIndex* index, QObject* parent = nullptr);
  // Inline so that the drop-down's calls through its model pointer can skip the virtual call.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : int(rows_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override;
  // Replaces the rows with the first `limit` of `matches`.
  void SetRows(const std::vector<int>& matches, int limit);
  int EntryAt(int row) const { return rows_[size_t(row)]; }
  const std::vector<int>& Rows() const { return rows_; }

 private:
  const SearchIndex* index_;
  std::vector<int> rows_;
};

}  // namespace hv
