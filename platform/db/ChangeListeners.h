#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace platform::db {

// The change listeners of a dataset. A view is bound to one dataset object, never to its copies:
// a copied or moved dataset starts without listeners, and a dataset that is assigned another's
// rows keeps its own listeners and tells them that everything changed. When the dataset goes, its
// listeners hear kDestroyed last, so that no view keeps a dangling pointer. Declared as the
// dataset's last member, it is assigned after and destroyed before all the others.
class ChangeListeners {
 public:
  using Listener = std::function<void(std::size_t row)>;
  static constexpr std::size_t kAllRows = static_cast<std::size_t>(-1);
  static constexpr std::size_t kDestroyed = static_cast<std::size_t>(-2);

  ChangeListeners() = default;
  ChangeListeners(const ChangeListeners&) {}
  ChangeListeners(ChangeListeners&&) noexcept {}
  ChangeListeners& operator=(const ChangeListeners&) {
    Notify(kAllRows);
    return *this;
  }
  ChangeListeners& operator=(ChangeListeners&&) {
    Notify(kAllRows);
    return *this;
  }
  ~ChangeListeners() { Notify(kDestroyed); }

  std::size_t Add(Listener listener) {
    items_.emplace_back(nextId_, std::move(listener));
    return nextId_++;
  }
  void Remove(std::size_t id) {
    std::erase_if(items_, [id](const auto& item) { return item.first == id; });
  }
  // A listener may add or remove listeners while it runs; those changes apply from the next call.
  void Notify(std::size_t row) const {
    const auto items = items_;
    for (const auto& item : items)
      item.second(row);
  }

 private:
  std::vector<std::pair<std::size_t, Listener>> items_;
  std::size_t nextId_ = 1;
};

}  // namespace platform::db
