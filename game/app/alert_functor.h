#pragma once

// The callback objects that the game's dialogs run when a button is pressed, and the owning list
// that keeps them alive until they are no longer wanted.

#include <cstddef>
#include <list>

class AlertFunctorList;

// A dialog button's callback. Both hooks do nothing here.
class AlertFunctor {
 public:
  AlertFunctor() = default;
  AlertFunctor(const AlertFunctor&) = delete;
  AlertFunctor& operator=(const AlertFunctor&) = delete;
  virtual ~AlertFunctor() = default;

  virtual void Invoke() {}
  virtual void InvokeSecondary() {}

  // The list that owns this functor, or null.
  AlertFunctorList* GetOwner() const { return owner_; }

 private:
  friend class AlertFunctorList;
  AlertFunctorList* owner_ = nullptr;
};

// An owning list of functors: Clear and the destructor delete every one of them.
class AlertFunctorList {
 public:
  AlertFunctorList() = default;
  AlertFunctorList(const AlertFunctorList&) = delete;
  AlertFunctorList& operator=(const AlertFunctorList&) = delete;
  ~AlertFunctorList() { Clear(); }

  // Appends the functor and takes it over; false (nothing taken) for null or one that another
  // list already owns.
  bool Add(AlertFunctor* functor);
  void Clear();
  size_t GetCount() const { return functors_.size(); }

 private:
  std::list<AlertFunctor*> functors_;
};
