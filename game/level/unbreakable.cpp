#include "game/level/unbreakable.h"

#include <strings.h>

bool Unbreakable::RigidBodyPool::NameLessNoCase::operator()(const kovo::String& a, const kovo::String& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}
