#pragma once

// The framework's counted result record: a code (0 success), a message, an optional counted cause
// and the name of the family the code belongs to. Holders of a heap record delete it when Release
// answers 0; records are also used as plain values.

#include <cstdint>
#include <string>

namespace socialframework {

class Result {
 public:
  static constexpr char kRequestCategory[] = "social::request";
  static constexpr char kCacheCategory[] = "social::cache";

  Result() = default;
  Result(int32_t code, const char* category) : m_code(code), m_category(category) {}
  Result(const Result& other);
  Result& operator=(const Result& other);
  virtual ~Result();

  virtual int32_t AddRef() { return ++m_references; }
  // Never below 0.
  virtual int32_t Release() {
    if (m_references > 0) --m_references;
    return m_references;
  }
  // A new heap record with the same code, message, cause and category.
  virtual Result* Clone() const { return new Result(*this); }

  int32_t GetCode() const { return m_code; }
  void SetCode(int32_t code) { m_code = code; }
  bool IsOk() const { return m_code == 0; }
  const std::string& GetMessage() const { return m_message; }
  void SetMessage(const std::string& message) { m_message = message; }
  const Result* GetCause() const { return m_cause; }
  // Holds one reference to the cause (null clears it).
  void SetCause(Result* cause);
  const char* GetCategory() const { return m_category; }

 private:
  int32_t m_references = 1;
  int32_t m_code = 0;
  std::string m_message;
  Result* m_cause = nullptr;
  const char* m_category = kRequestCategory;
};

// A result of the download service.
inline Result RequestResult(int32_t code) { return Result(code, Result::kRequestCategory); }

}  // namespace socialframework
