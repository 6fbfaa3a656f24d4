/*
 * Copies, assigns and destroys result records through SetCause, so that each holds one counted
 * reference to its cause.
 */
#include "social_framework/result.h"

namespace socialframework {

Result::Result(const Result& other)
    : m_code(other.m_code), m_message(other.m_message), m_category(other.m_category) {
  SetCause(other.m_cause);
}

Result& Result::operator=(const Result& other) {
  if (this == &other) return *this;
  m_code = other.m_code;
  m_message = other.m_message;
  m_category = other.m_category;
  SetCause(other.m_cause);
  return *this;
}

Result::~Result() { SetCause(nullptr); }

void Result::SetCause(Result* cause) {
  if (cause == m_cause) return;
  // Counted before the old cause is released, since deleting that one may drop its own reference
  // to the new cause.
  if (cause != nullptr) cause->AddRef();
  if (m_cause != nullptr && m_cause->Release() == 0) delete m_cause;
  m_cause = cause;
}

}  // namespace socialframework
