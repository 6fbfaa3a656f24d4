/*
 * Collects callback objects and deletes them together; the owner mark stops a functor from being
 * added twice, even to the same list.
 */
#include "game/app/alert_functor.h"

bool AlertFunctorList::Add(AlertFunctor* functor) {
  if (functor == nullptr || functor->owner_ != nullptr) return false;
  functors_.push_back(functor);
  functor->owner_ = this;
  return true;
}

void AlertFunctorList::Clear() {
  std::list<AlertFunctor*> functors;
  functors.swap(functors_);  // a functor's destructor may touch the list
  for (AlertFunctor* functor : functors) delete functor;
}
