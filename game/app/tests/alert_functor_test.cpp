/*
 * Tests that an AlertFunctorList owns what it accepts: clearing or destroying the list deletes
 * each functor once, and a refused Add leaves ownership unchanged.
 */
#include "game/app/alert_functor.h"

#include <gtest/gtest.h>

namespace {

// Counts destructions through a pointer to the test's own variable, which can still be read after
// the functor is gone.
class CountingFunctor : public AlertFunctor {
 public:
  explicit CountingFunctor(int* destroyed) : destroyed_(destroyed) {}
  ~CountingFunctor() override { ++*destroyed_; }
  void Invoke() override { ++invoked; }
  int invoked = 0;

 private:
  int* destroyed_;
};

TEST(AlertFunctorListTest, ClearDestroysEachFunctorOnce) {
  int destroyed = 0;
  AlertFunctorList list;
  auto* first = new CountingFunctor(&destroyed);
  ASSERT_TRUE(list.Add(first));
  ASSERT_TRUE(list.Add(new CountingFunctor(&destroyed)));
  EXPECT_EQ(first->GetOwner(), &list);
  first->Invoke();
  EXPECT_EQ(first->invoked, 1);
  list.Clear();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(list.GetCount(), 0u);
  // Clearing an empty list must delete nothing, so the count stays at 2.
  list.Clear();
  EXPECT_EQ(destroyed, 2);
}

TEST(AlertFunctorListTest, RefusesNullAndFunctorsOwnedElsewhere) {
  int destroyed = 0;
  {
    AlertFunctorList a;
    AlertFunctorList b;
    auto* functor = new CountingFunctor(&destroyed);
    EXPECT_FALSE(a.Add(nullptr));
    ASSERT_TRUE(a.Add(functor));
    EXPECT_FALSE(b.Add(functor));
    // Even its own list refuses a functor twice; two entries would mean two deletions.
    EXPECT_FALSE(a.Add(functor));
    // Lives on the stack and is never added, so no list tries to delete it.
    AlertFunctor base;
    base.Invoke();
    base.InvokeSecondary();
  }
  EXPECT_EQ(destroyed, 1) << "the destructor clears the list";
}

}  // namespace
