// Ordered maps: entries sorted by key in a list and chained to their neighbours. Lookup is a
// binary search; an existing key is never inserted a second time; removing unlinks the entry.
// Values are plain references; an optional release callback is called with every value that is
// removed or cleared, so a map can own what it refers to.
//
// TOrderList: 64-bit signed integer keys (a control's reference, for instance).
// TStrOrderList: text keys compared byte by byte (UTF-8), case-sensitive.
//
// User-interface thread only; no locking.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

using TOrderListRelease = std::function<void(void* value)>;

template <typename Key>
class TOrderListBase {
 public:
  struct Node {
    Key key;
    void* value;
    Node* prev;
    Node* next;
  };

  explicit TOrderListBase(TOrderListRelease release = {}) : release_(std::move(release)) {}
  ~TOrderListBase() { Clear(); }
  TOrderListBase(const TOrderListBase&) = delete;
  TOrderListBase& operator=(const TOrderListBase&) = delete;

  void SetRelease(TOrderListRelease release) { release_ = std::move(release); }

  int Count() const { return static_cast<int>(nodes_.size()); }
  bool IsEmpty() const { return nodes_.empty(); }

  // Inserts at the sorted place; false (and nothing changes) when the key is already there.
  bool Add(const Key& key, void* value) {
    bool found = false;
    const int at = Search(key, &found);
    if (found) return false;
    Node* node = new Node{key, value, nullptr, nullptr};
    node->prev = at > 0 ? nodes_[at - 1] : nullptr;
    node->next = at < Count() ? nodes_[at] : nullptr;
    if (node->prev) node->prev->next = node;
    if (node->next) node->next->prev = node;
    nodes_.insert(nodes_.begin() + at, node);
    return true;
  }

  Node* FindNode(const Key& key) const {
    bool found = false;
    const int at = Search(key, &found);
    return found ? nodes_[at] : nullptr;
  }
  bool Contains(const Key& key) const { return FindNode(key) != nullptr; }
  // The value of a key; null when absent.
  void* Find(const Key& key) const {
    Node* n = FindNode(key);
    return n ? n->value : nullptr;
  }
  // Index of a key, -1 when absent.
  int IndexOf(const Key& key) const {
    bool found = false;
    const int at = Search(key, &found);
    return found ? at : -1;
  }

  // Removes a key and releases its value; false when absent.
  bool Remove(const Key& key) {
    void* value = nullptr;
    if (!Unlink(key, &value)) return false;
    if (release_) release_(value);
    return true;
  }
  // Removes a key without releasing: the caller takes the value. False when absent.
  bool Extract(const Key& key, void** value) { return Unlink(key, value); }

  // Removes every entry, releasing each value.
  void Clear() {
    std::vector<Node*> nodes;
    nodes.swap(nodes_);
    for (Node* n : nodes) {
      if (release_) release_(n->value);
      delete n;
    }
  }

  Node* First() const { return nodes_.empty() ? nullptr : nodes_.front(); }
  Node* Last() const { return nodes_.empty() ? nullptr : nodes_.back(); }
  Node* At(int index) const { return index >= 0 && index < Count() ? nodes_[index] : nullptr; }

 private:
  // Binary search: the index of the key, or of the place where it would be inserted.
  int Search(const Key& key, bool* found) const {
    int lo = 0, hi = Count() - 1;
    while (lo <= hi) {
      const int mid = lo + (hi - lo) / 2;
      const Key& k = nodes_[mid]->key;
      if (k < key) {
        lo = mid + 1;
      } else if (key < k) {
        hi = mid - 1;
      } else {
        *found = true;
        return mid;
      }
    }
    *found = false;
    return lo;
  }

  bool Unlink(const Key& key, void** value) {
    bool found = false;
    const int at = Search(key, &found);
    if (!found) return false;
    Node* n = nodes_[at];
    if (n->prev) n->prev->next = n->next;
    if (n->next) n->next->prev = n->prev;
    nodes_.erase(nodes_.begin() + at);
    if (value) *value = n->value;
    delete n;
    return true;
  }

  std::vector<Node*> nodes_;
  TOrderListRelease release_;
};

class TOrderList : public TOrderListBase<int64_t> {
 public:
  using TOrderListBase::TOrderListBase;
  using TOrderListNode = Node;
};

class TStrOrderList : public TOrderListBase<QByteArray> {
 public:
  using TOrderListBase::TOrderListBase;
  using TOrderListBase::Add;
  using TOrderListBase::Contains;
  using TOrderListBase::Find;
  using TOrderListBase::FindNode;
  using TOrderListBase::IndexOf;
  using TOrderListBase::Remove;
  // Text keys are compared as their UTF-8 bytes, which is also code-point order.
  static QByteArray KeyOf(const QString& key) { return key.toUtf8(); }
  bool Add(const QString& key, void* value) { return Add(KeyOf(key), value); }
  Node* FindNode(const QString& key) const { return FindNode(KeyOf(key)); }
  bool Contains(const QString& key) const { return Contains(KeyOf(key)); }
  void* Find(const QString& key) const { return Find(KeyOf(key)); }
  int IndexOf(const QString& key) const { return IndexOf(KeyOf(key)); }
  bool Remove(const QString& key) { return Remove(KeyOf(key)); }
};

using TStrOrderListNode = TStrOrderList::Node;

extern template class TOrderListBase<int64_t>;
extern template class TOrderListBase<QByteArray>;
