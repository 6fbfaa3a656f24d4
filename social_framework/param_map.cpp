#include "social_framework/param_map.h"

#include "libs/zkwebtools/encoding.h"

namespace socialframework {

ParamMap::Map& ParamMap::RefreshedCopy() {
  // A holder of the previous copy keeps it; this map fills a fresh one.
  if (m_copy == nullptr || m_copy.use_count() > 1) {
    m_copy = std::make_shared<Map>();
  } else {
    m_copy->clear();
  }
  return *m_copy;
}

const ParamMap::Map& ParamMap::GetPlain() {
  Map& copy = RefreshedCopy();
  copy = m_values;
  return copy;
}

const ParamMap::Map& ParamMap::GetUrlEncoded() {
  Map& copy = RefreshedCopy();
  for (const auto& [key, value] : m_values) {
    std::string encoded;
    zkwebtools::UrlEncode(value, encoded);
    copy[key] = encoded;
  }
  return copy;
}

void ParamMap::MergeMissing(const ParamMap& other) {
  for (const auto& [key, value] : other.m_values) m_values.emplace(key, value);
}

}  // namespace socialframework
