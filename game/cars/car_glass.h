#pragma once

// The car's glass: the intact "glasses" mesh swapped for "glasses_broken" in a wreck.

#include <utility>
#include <vector>

namespace kovo::scene {
class Model;
class Node;
}  // namespace kovo::scene

namespace kovo::cars {

class CarGlass {
 public:
  explicit CarGlass(scene::Model* model) : model_(model) {}

  // Finds the intact and broken nodes; hides the broken one. A model without "glasses" has no
  // pair (the broken node alone is ignored).
  void Init();
  // Broken shows the broken glass and hides the intact one; not broken the other way round.
  void SetBroken(bool broken);
  bool IsBroken() const { return broken_; }
  const std::vector<std::pair<scene::Node*, scene::Node*>>& GetPairs() const { return pairs_; }

 private:
  scene::Model* model_;
  std::vector<std::pair<scene::Node*, scene::Node*>> pairs_;
  bool broken_ = false;
};

}  // namespace kovo::cars
