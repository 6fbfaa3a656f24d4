#pragma once

// Callbacks of native alerts: one functor slot per button, owned by the bridge, run by the alert
// delegate when a button is pressed and destroyed together afterwards.
#include <string>

namespace promo {

// A callback object made with new and handed to the bridge, which destroys it.
class AlertFunctor {
 public:
  virtual ~AlertFunctor() = default;
  virtual void Invoke() = 0;
};

// For each slot, destroys the functor held there and stores the new one (null allowed).
void SetAlertFunctors(AlertFunctor* functor0, AlertFunctor* functor1, AlertFunctor* functor2);

// The delegate of every native alert of the bridge. The host answers alerts by the id QueueAlert
// gave; the delegate remembers the id of the alert it showed last.
class FunctorAlertDelegate {
 public:
  static FunctorAlertDelegate& sharedFunctorAlertDelegate();

  void SetShownAlert(int alertId) { m_shownAlert = alertId; }
  int GetShownAlert() const { return m_shownAlert; }

  // An answer of the host: true when the alert was the delegate's (the button is then handled).
  bool OnAlertAnswered(int alertId, int buttonIndex);
  // Index 0 or less picks slot 0, 1 slot 1, 2 slot 2; the functor there runs, then all three are
  // destroyed.
  void alertViewClickedButtonAtIndex(int buttonIndex);

 private:
  FunctorAlertDelegate() = default;
  int m_shownAlert = 0;
};

}  // namespace promo
